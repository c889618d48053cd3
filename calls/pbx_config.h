// The manager account a desk needs, as the lines the PBX's admin pastes into manager.conf: it
// may place calls and read call events, and its event filters pass only what this desk uses,
// the outcomes of its own dials and its own phones' calls. Without them an account that reads
// calls sees every call on the PBX, and the PBX sends it every call event.
#pragma once

#include <string>

#include "settings/settings.h"

// The start of the names the PBX gives the channels of the own phone `tel_from`, as its filter
// matches them: "PJSIP/201" -> "PJSIP/201-" (its channels are "PJSIP/201-0000001a"), and
// "Local/201@phones" -> "Local/201@phones-" (".../n" options are not part of the name, and a
// Local channel without a context is in "default"). Empty for a value that names no channel.
std::string own_channel_prefix(const std::string& tel_from);

// The account block for `cfg`: the user's section, the secret as a placeholder (the block never
// holds the secret itself), read = call, write = originate, deny all and permit `this_pc` (a
// numeric address; when empty or anything else, a commented example to fill in), and the event
// filters. Comment lines are in `cfg`'s language. Nothing the settings or the system give starts
// a line of its own: `settings_file` stands only in comments, its control characters made
// blanks; a user that manager.conf could not hold gives the head and a comment saying so, with
// no section; a channel that no value could hold gets no filter.
std::string pbx_config_block(const s_cfg& cfg, const std::string& settings_file, const std::string& this_pc);
