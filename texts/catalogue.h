// Every text the user reads that depends on the language setting, by id, one column per
// language. Texts are written in UTF-8 with numbered placeholders ({1}, {2}, ...) where the
// caller's values go; user_text fills them and hands back the platform's bytes.
#pragma once

#include <string>
#include <vector>

#include "texts/language.h"

// The ids of the catalogue's texts. The values a text takes are listed beside it, in the order
// of their numbers.
enum class TextId {
    // The error box of a dial whose connection failed: {1} host, {2} port, {3} settings file, {4}
    // the system's words and number in brackets, or nothing.
    DialNoAddress,       // no asterisk_host set
    DialNameNotFound,    // the host name does not resolve
    DialRefused,         // nothing listens at the port
    DialConnectTimeout,  // no connection within the wait
    DialUnreachable,     // no route to the host
    DialConnectionLost,  // the connection broke before the call was placed
    DialNotManager,      // what answered is no manager
    DialNoAnswer,        // the manager said nothing within the wait
    // The manager refused the login: {1} host, {2} user, {3} the manager's words, {4} settings file.
    DialLoginRefused,
    // The manager refused the originate: {1} host, {2} the manager's words, {3} the profile's
    // section ("[TEL2]"), {4} settings file, {5} user.
    DialOriginateRefused,
    // The manager would not give the challenge of the md5 login: {1} host, {2} the manager's
    // words, {3} settings file.
    DialChallengeRefused,
    // The TLS connection was not taken: {1} host, {2} port, {3} settings file, {4} the library's
    // words in brackets, or nothing, {5} the SHA-256 fingerprint of the certificate the server
    // showed. Nothing was sent over it.
    DialTlsStalled,           // the handshake did not finish within 5 seconds
    DialTlsPlainText,         // the server answers in plain text
    DialTlsOldVersion,        // the server offers nothing newer than TLS 1.1
    DialTlsWrongFingerprint,  // the certificate is not the pinned one
    DialTlsUntrusted,         // no CA vouches for the certificate, and no pin is set
    DialTlsExpired,           // the certificate is out of its dates
    DialTlsNameMismatch,      // the certificate is for another name
    DialTlsFailed,            // the handshake failed otherwise
    // The settings window's offer to trust an unknown certificate: {1} host, {2} port, {3} the
    // fingerprint.
    TrustCertificateQuestion,
    CertificateTrusted,  // the answer was yes: {3} the fingerprint, now in the window's field

    // The notices of a call's progress at the tray icon.
    CallQueued,           // {1} number; the profile has neither label nor channel
    CallQueuedFromPhone,  // {1} number, {2} phone (the profile's label, else its channel)
    CallQueuedNamed,           // {1} number, {2} the address book's name for it
    CallQueuedFromPhoneNamed,  // {1} number, {2} phone, {3} the address book's name
    YourPhone,            // stands for the phone in the notices below when it has no name
    CallAnswered,         // {1} phone, {2} number
    CallBusy,             // {1} phone
    CallNotAnswered,      // {1} phone
    CallPhoneUnknown,     // {1} phone: the PBX knows no such channel (reason 0)
    CallFailed,           // {1} phone, {2} the PBX's reason code
    CallOutcomeUnknown,   // {1} number, {2} user: queued, but the PBX never told the outcome

    // The notices of a call that rings an own phone. {1} the caller's number (or, for a caller
    // without a number, UnknownCaller), {2} the phone (its label, else its channel), {3} the
    // caller's name.
    IncomingCall,          // {1}, {2}: the PBX gave no name
    IncomingCallNamed,     // {1}, {2}, {3}
    MissedCall,            // {1}, {2}
    MissedCallNamed,       // {1}, {2}, {3}
    UnknownCaller,         // stands for the number of a caller whose number the PBX withheld
    MissedCallsTip,        // {1} the program's title, {2} the count: the icon's tip until the window is shown
    // Under a burst of calls, the notices held back told as one: {1} calls that rang, {2} missed.
    CallsMeanwhile,
    // The address book and the look-up address: {1} the book's path or the address, {2} the
    // settings file.
    AddressBookUnreadable,  // the file cannot be opened or read
    AddressBookNoColumns,   // a CSV file whose first row names no name or no number column
    AddressBookNotAFile,    // a FIFO, a device or a folder stands at the path: it is not read
    LookUpCallerItem,       // the tray menu's item that opens the look-up address for the last caller
    LookUpFailed,           // the desktop would not open the address
    // The standing session's account reads no call events: {1} user, {2} host, {3} settings file.
    NoCallEvents,
    // The standing session's login was refused: {1} host, {2} user, {3} the manager's words,
    // {4} settings file.
    WatchLoginRefused,
    // The icon's tip while the standing session cannot stand: {1} the program's title, {2} the
    // settings file's name without its folder (the tip holds 127 bytes).
    WatchTipTls,           // the TLS connection was not taken
    WatchTipNotManager,    // something answers at the port, but no manager greets
    WatchTipNoConnection,  // no connection to the address and port

    // The settings window's account check: {1} user, {2} host, {3} port, {4} settings file.
    AccountMayOriginate,      // logged in, may place calls
    AccountLoginRefused,      // user or secret refused
    AccountChallengeRefused,  // no challenge for the md5 login
    AccountMayNotOriginate,   // logged in, but without write = originate
    AccountCannotSeeOutcome,  // may place calls, but without read = call
    AccountNothingListens,   // connection refused
    AccountNoAnswer,         // no connection or no answer within the wait
    AccountNameNotFound,     // the host name does not resolve
    AccountNotManager,       // what answered is no manager

    NoNumberToDial,      // the notice of a dial with an empty number field
    NotSetUpTip,         // the icon's tip while no PBX address is set
    CannotWriteSettings,  // {1} the settings file: the file system refused a write
    QuitWithoutSaving,   // asked when the settings file cannot be written at exit
    DialLabel,           // the dial button's label when the settings name none
    DialItemWithNumber,  // {1} number: the tray menu's dial item under the default label
    // The start notice where the desktop decides whether the program hears of a copy.
    ClipboardDependsOnDesktop,
    // The start notice for a settings file that holds the secret and that other users may read:
    // {1} the file, as one word of a shell command.
    SettingsReadableByOthers,
    // A start's argument that is no number: {1} the argument, in printable ASCII and shortened.
    LinkNotANumber,
    // A link's number that came while a dial ran, and was not dialled: {1} number.
    LinkWhileDialing,
    // What another start handed over that is no number, so nothing was dialled: {1} what it
    // sent, in printable ASCII and shortened; {2} the most digits a number may have.
    LinkHandOverRefused,

    // The manager.conf account block's comment lines and placeholder (each line of a comment
    // starts with "; "): {1} the settings file, which stands on comment lines only.
    PbxConfigHead,           // what the block is, where it goes and how the PBX loads it
    PbxConfigSecret,         // stands in the secret's place; a value, so it names no path
    PbxConfigPermitUnknown,  // this computer's address is not known: an example to fill in
    PbxConfigNoPhones,       // the settings name no own phone, so no phone's calls pass
    PbxConfigNoAccount,      // the user cannot name an account there, so no block is made
    // The start notice for a user that manager.conf could not hold, so that the default stands
    // in its place: {1} the settings file, {2} the default user.
    AccountNameRefused,
    // The key for the selected text: {1} the key as the file writes it, {2} the settings file.
    HotKeyRefused,              // the desktop would not give the program that key
    HotKeyNeedsDesktopShortcut,  // the desktop gives no program a key: its own shortcut must start it
    SelectionWithoutNumber,      // the selected text holds no number; nothing dialled
    SelectionWhileDialing,       // {1} number: the selection's number came while a dial ran
    SelectionNotHandedOver,      // the selection's owner did not hand the text over in time

    // The windows' own words.
    SettingsTitle,  // the settings window's title
    WindowHint,     // the main window's hint
    // The steps of a dial in the debug caption; the log writes its own fixed words.
    CaptionConnecting,    // {1} host
    CaptionConnected,     // logged in soon: the connection stands
    CaptionDisconnected,  // the connection is closed
    // The settings window's tick box for the entry that starts the program at login, and the
    // refusal to change that entry: {1} where it is kept (a file, a registry value).
    StartWithDesktop,
    CannotChangeStartWithDesktop,

    // The secret kept in the system's keychain (secret_store=keychain): {1} its entry's account
    // (user@host:port), {2} the settings file.
    KeychainNotAnswering,  // no keychain answered, or it stayed locked
    KeychainNoSecret,      // the keychain holds no secret under that name
    // A secret the keychain holds that the settings window would refuse (a line break), and the
    // main window's caption while a dial waits for the keychain's answer.
    KeychainSecretRefused,
    KeychainDialWaiting,
    // Save could not keep the secret in the keychain: {1} the settings file.
    KeychainStoreRefused,
    // The settings window while Save waits for the keychain to keep the secret: {1} the settings file.
    KeychainSaveWaiting,
    // The recent calls' window: its title, the columns' heads, what became of each call, and the
    // row's menu.
    RecentCallsTitle,
    RecentColumnTime,
    RecentColumnCall,
    RecentColumnNumber,
    RecentColumnName,
    RecentColumnPhone,
    RecentOutgoingAnswered,
    RecentOutgoingBusy,
    RecentOutgoingNotAnswered,
    RecentOutgoingFailed,
    RecentOutgoingUnknown,    // the PBX took the call and never told what became of it
    RecentOutgoingNotPlaced,  // the PBX could not be reached or refused the call
    RecentIncomingAnswered,
    RecentMissed,
    RecentCopyNumber,
    RecentLookUp,  // the row's item that opens the look-up address for its number
    // The calls file could not be written: {1} the file.
    CallsFileNotWritten,

    Count  // not a text: the number of ids
};

// Every language the program speaks; a new one is added here and as a column of Bilingual.
constexpr Language kLanguages[] = {Language::English, Language::German};

// The language of texts for the `language` setting as the settings hold it ("german" or
// "english").
Language language_of(const std::string& language_setting);

// The text `id` in both languages, in UTF-8, its placeholders unfilled.
const Bilingual& catalogue_text(TextId id);

// `pattern` with each placeholder {n} replaced by args[n-1]. A placeholder without its argument
// stays as it is written, so the fault shows; arguments beyond the placeholders are unused. The
// arguments go in as they are: braces in them are never taken for placeholders.
std::string fill_placeholders(const std::string& pattern, const std::vector<std::string>& args);

// The text `id` in `language` with its placeholders filled, in the platform's bytes (the ANSI
// code page on Windows, UTF-8 elsewhere). The whole text is converted once it is filled, and
// like any C string it ends at its first NUL byte.
std::string user_text(TextId id, Language language, const std::vector<std::string>& args = {});
