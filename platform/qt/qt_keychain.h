// The Linux desktop's keychain: the desktop's Secret Service (GNOME Keyring, KWallet) through
// QtKeychain.
#pragma once

#include "platform/keychain.h"

Keychain& qt_keychain();
