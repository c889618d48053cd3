/*
 * Turns a message id, a language and a list of arguments into the finished text shown to the user.
 * All wording sits in one compile-time table that is indexed directly by the id's numeric value,
 * so the row order is part of the lookup and is checked while compiling. At run time nothing here
 * changes: a call picks the row, takes the string for the language, puts the arguments in place of
 * the numbered placeholders and passes the result through native_text. A new message needs an id
 * and a row at the same position, and its callers must pass arguments in the order the row's
 * numbers expect.
 */
#include "texts/catalogue.h"

#include <cstddef>

#include "common/text.h"

namespace {

// One row of the table. It must stay an aggregate that can be built in a constant expression,
// because the table is constexpr and the static_asserts below read it during compilation. A member
// that needs run-time construction, such as a std::string holding the wording, would stop those
// checks from compiling.
struct Entry {
    // Not used to find a row: catalogue_text goes by position alone. The id is stored so that
    // in_id_order can compare it with the row's index, and so that a reader can see which message
    // a row holds. Without it, two swapped rows would compile and show each other's text.
    TextId id;
    // The English wording comes first, the German second. Placeholder numbers have a meaning per
    // row, not across the table: the settings file is {3} in DialRefused but {4} in
    // DialLoginRefused. Both wordings of a row are filled from the same arguments, so a number
    // must mean the same in each. German letters are written as UTF-8 bytes in hex escapes. Such
    // an escape swallows every hex digit after it, so the literal is split where a letter from a
    // to f follows: in "\xC3\xBC" "fen" the f would otherwise become part of the escape.
    Bilingual text;
};

// In the order of TextId; the check below the table keeps it so.
constexpr Entry kCatalogue[] = {
    {TextId::DialNoAddress,
     {"No address of the PBX is set. Enter it as asterisk_host in the [Zorvek] section of {3}.{4}",
      "Es ist keine Adresse der Telefonanlage eingetragen. Tragen Sie sie als asterisk_host im Abschnitt "
      "[Zorvek] von {3} ein.{4}"}},
    {TextId::DialNameNotFound,
     {"The PBX's name \"{1}\" was not found. Check asterisk_host in the [Zorvek] section of {3}.{4}",
      "Der Name \"{1}\" der Telefonanlage wurde nicht gefunden. Pr\xC3\xBC" "fen Sie asterisk_host im Abschnitt "
      "[Zorvek] von {3}.{4}"}},
    {TextId::DialRefused,
     {"The PBX at {1} refused the connection on port {2}: nothing takes calls there. Check asterisk_host and "
      "asterisk_port in the [Zorvek] section of {3}, and that the PBX's manager interface is switched on.{4}",
      "Die Telefonanlage {1} hat die Verbindung an Port {2} abgelehnt: dort nimmt niemand "
      "Anrufauftr\xC3\xA4" "ge an. Pr\xC3\xBC" "fen Sie asterisk_host und asterisk_port im Abschnitt [Zorvek] von {3} "
      "und ob die Manager-Schnittstelle der Anlage eingeschaltet ist.{4}"}},
    {TextId::DialConnectTimeout,
     {"The PBX at {1} did not answer the connection on port {2} within 5 seconds. Check asterisk_host and "
      "asterisk_port in the [Zorvek] section of {3}, and that the PBX is running and can be reached from here.{4}",
      "Die Telefonanlage {1} hat auf die Verbindung an Port {2} nicht innerhalb von 5 Sekunden geantwortet. "
      "Pr\xC3\xBC" "fen Sie asterisk_host und asterisk_port im Abschnitt [Zorvek] von {3} und ob die Anlage "
      "l\xC3\xA4" "uft und erreichbar ist.{4}"}},
    {TextId::DialUnreachable,
     {"The PBX at {1} (port {2}) cannot be reached from this computer. Check asterisk_host in the [Zorvek] "
      "section of {3}, and the network connection.{4}",
      "Die Telefonanlage {1} (Port {2}) ist von diesem Rechner aus nicht erreichbar. Pr\xC3\xBC" "fen Sie "
      "asterisk_host im Abschnitt [Zorvek] von {3} und die Netzwerkverbindung.{4}"}},
    {TextId::DialConnectionLost,
     {"The connection to the PBX at {1} (port {2}) was lost before the call was placed. Try again; if it "
      "happens again, check the PBX, and asterisk_port in the [Zorvek] section of {3}.{4}",
      "Die Verbindung zur Telefonanlage {1} (Port {2}) ist abgebrochen, bevor der Anruf stand. Versuchen Sie es "
      "noch einmal; geschieht es wieder, pr\xC3\xBC" "fen Sie die Anlage und asterisk_port im Abschnitt [Zorvek] "
      "von {3}.{4}"}},
    {TextId::DialNotManager,
     {"What answers at {1} port {2} is not a PBX's manager interface. Check asterisk_port in the [Zorvek] "
      "section of {3} (usually 5038).{4}",
      "Was an {1} Port {2} antwortet, ist keine Manager-Schnittstelle einer Telefonanlage. Pr\xC3\xBC" "fen Sie "
      "asterisk_port im Abschnitt [Zorvek] von {3} (meist 5038).{4}"}},
    {TextId::DialNoAnswer,
     {"The PBX at {1} (port {2}) did not answer within 10 seconds. Check asterisk_port in the [Zorvek] section "
      "of {3}, and that the PBX's manager interface is switched on.{4}",
      "Die Telefonanlage {1} (Port {2}) hat nicht innerhalb von 10 Sekunden geantwortet. Pr\xC3\xBC" "fen Sie "
      "asterisk_port im Abschnitt [Zorvek] von {3} und ob die Manager-Schnittstelle der Anlage eingeschaltet "
      "ist.{4}"}},
    {TextId::DialLoginRefused,
     {"The PBX at {1} refused the login as \"{2}\" ({3}). Check user and secret in the [Zorvek] section of {4}, "
      "and the account in the PBX's manager.conf.",
      "Die Telefonanlage {1} hat die Anmeldung als \"{2}\" abgelehnt ({3}). Pr\xC3\xBC" "fen Sie user und secret "
      "im Abschnitt [Zorvek] von {4} und das Konto in der manager.conf der Anlage."}},
    {TextId::DialOriginateRefused,
     {"The PBX at {1} refused the call ({2}). Check tel_from in the {3} section and context in [Zorvek] of {4}; "
      "the account \"{5}\" needs \"write = originate\" in the PBX's manager.conf.",
      "Die Telefonanlage {1} hat den Anruf abgelehnt ({2}). Pr\xC3\xBC" "fen Sie tel_from im Abschnitt {3} und "
      "context in [Zorvek] von {4}; das Konto \"{5}\" braucht in der manager.conf der Anlage "
      "\"write = originate\"."}},
    {TextId::DialChallengeRefused,
     {"The PBX at {1} refused the challenge of the md5 login ({2}). Set auth to plain in the [Zorvek] section "
      "of {3}, or have the PBX's manager checked.",
      "Die Telefonanlage {1} hat die Challenge der md5-Anmeldung abgelehnt ({2}). Stellen Sie auth im Abschnitt "
      "[Zorvek] von {3} auf plain oder lassen Sie den Manager der Anlage pr\xC3\xBC" "fen."}},
    {TextId::DialTlsStalled,
     {"The PBX at {1} took the connection on port {2} but did not finish the TLS handshake within 5 seconds. "
      "Check asterisk_port in the [Zorvek] section of {3} (the manager's TLS port is usually 5039), and that "
      "the PBX's manager.conf has tlsenable = yes.{4}",
      "Die Telefonanlage {1} hat die Verbindung an Port {2} angenommen, den TLS-Aufbau aber nicht innerhalb "
      "von 5 Sekunden abgeschlossen. Pr\xC3\xBC" "fen Sie asterisk_port im Abschnitt [Zorvek] von {3} (der "
      "TLS-Port des Managers ist meist 5039) und ob in der manager.conf der Anlage tlsenable = yes steht.{4}"}},
    {TextId::DialTlsPlainText,
     {"The PBX at {1} answers on port {2} in plain text, not in TLS. Check asterisk_port in the [Zorvek] "
      "section of {3}: the manager's TLS port is usually 5039, and the PBX's manager.conf needs tlsenable = yes. "
      "Nothing was sent.",
      "Die Telefonanlage {1} antwortet an Port {2} im Klartext, nicht mit TLS. Pr\xC3\xBC" "fen Sie asterisk_port "
      "im Abschnitt [Zorvek] von {3}: der TLS-Port des Managers ist meist 5039, und die manager.conf der "
      "Anlage braucht tlsenable = yes. Es wurde nichts gesendet."}},
    {TextId::DialTlsOldVersion,
     {"The PBX at {1} (port {2}) offers only a TLS version older than 1.2, which is no longer safe, so the "
      "connection was not made. Have the PBX's manager allow TLS 1.2 or later (no tlsdisablev12 in its "
      "manager.conf); tls stands in the [Zorvek] section of {3}.{4}",
      "Die Telefonanlage {1} (Port {2}) bietet nur eine TLS-Version \xC3\xA4lter als 1.2 an, die nicht mehr "
      "sicher ist; die Verbindung wurde nicht aufgebaut. Lassen Sie den Manager der Anlage TLS 1.2 oder neuer "
      "erlauben (kein tlsdisablev12 in seiner manager.conf); tls steht im Abschnitt [Zorvek] von {3}.{4}"}},
    {TextId::DialTlsWrongFingerprint,
     {"The PBX at {1} (port {2}) showed a certificate with the SHA-256 fingerprint {5}, not the one in "
      "tls_fingerprint in the [Zorvek] section of {3}. Nothing was sent. If the PBX's certificate was renewed, "
      "check the new fingerprint on the PBX and put it there; otherwise something else answers in the PBX's "
      "place.",
      "Die Telefonanlage {1} (Port {2}) hat ein Zertifikat mit dem SHA-256-Fingerabdruck {5} gezeigt, nicht "
      "den aus tls_fingerprint im Abschnitt [Zorvek] von {3}. Es wurde nichts gesendet. Wurde das Zertifikat "
      "der Anlage erneuert, pr\xC3\xBC" "fen Sie den neuen Fingerabdruck auf der Anlage und tragen Sie ihn dort "
      "ein; sonst antwortet etwas anderes an Stelle der Anlage."}},
    {TextId::DialTlsUntrusted,
     {"No certificate authority of this computer vouches for the certificate of the PBX at {1} (port {2}); a "
      "PBX's own (self-signed) certificate is like that. Its SHA-256 fingerprint is {5}. Nothing was sent. "
      "Compare it with the fingerprint on the PBX and put it in tls_fingerprint in the [Zorvek] section of {3}, "
      "or trust it with Test connection in the settings window.{4}",
      "Keine Zertifizierungsstelle dieses Rechners b\xC3\xBCrgt f\xC3\xBCr das Zertifikat der Telefonanlage {1} "
      "(Port {2}); das eigene (selbst signierte) Zertifikat einer Anlage ist so. Sein SHA-256-Fingerabdruck ist "
      "{5}. Es wurde nichts gesendet. Vergleichen Sie ihn mit dem Fingerabdruck auf der Anlage und tragen Sie "
      "ihn als tls_fingerprint im Abschnitt [Zorvek] von {3} ein, oder vertrauen Sie ihm mit Verbindung testen "
      "im Einstellungsfenster.{4}"}},
    {TextId::DialTlsExpired,
     {"The certificate of the PBX at {1} (port {2}) has expired or is not valid yet. Nothing was sent. Have it "
      "renewed on the PBX, or trust exactly this certificate with tls_fingerprint in the [Zorvek] section of "
      "{3}.{4}",
      "Das Zertifikat der Telefonanlage {1} (Port {2}) ist abgelaufen oder noch nicht g\xC3\xBCltig. Es wurde "
      "nichts gesendet. Lassen Sie es auf der Anlage erneuern oder vertrauen Sie genau diesem Zertifikat mit "
      "tls_fingerprint im Abschnitt [Zorvek] von {3}.{4}"}},
    {TextId::DialTlsNameMismatch,
     {"The certificate of the PBX at {1} (port {2}) is made out for another name. Nothing was sent. Set "
      "asterisk_host in the [Zorvek] section of {3} to the name the certificate carries, or trust exactly this "
      "certificate with tls_fingerprint there.{4}",
      "Das Zertifikat der Telefonanlage {1} (Port {2}) ist auf einen anderen Namen ausgestellt. Es wurde nichts "
      "gesendet. Tragen Sie als asterisk_host im Abschnitt [Zorvek] von {3} den Namen aus dem Zertifikat ein "
      "oder vertrauen Sie genau diesem Zertifikat dort mit tls_fingerprint.{4}"}},
    {TextId::DialTlsFailed,
     {"The TLS connection to the PBX at {1} (port {2}) could not be made. Check tls and asterisk_port in the "
      "[Zorvek] section of {3}, and tlsenable in the PBX's manager.conf.{4}",
      "Die TLS-Verbindung zur Telefonanlage {1} (Port {2}) kam nicht zustande. Pr\xC3\xBC" "fen Sie tls und "
      "asterisk_port im Abschnitt [Zorvek] von {3} und tlsenable in der manager.conf der Anlage.{4}"}},
    {TextId::TrustCertificateQuestion,
     {"The PBX at {1} (port {2}) showed a certificate that no certificate authority of this computer vouches "
      "for, with the SHA-256 fingerprint\n\n{3}\n\nTrust it only if the PBX shows the same fingerprint (the "
      "README says how to read it there). Trust this certificate? It goes into tls_fingerprint when you save.",
      "Die Telefonanlage {1} (Port {2}) hat ein Zertifikat gezeigt, f\xC3\xBCr das keine Zertifizierungsstelle "
      "dieses Rechners b\xC3\xBCrgt, mit dem SHA-256-Fingerabdruck\n\n{3}\n\nVertrauen Sie ihm nur, wenn die "
      "Anlage denselben Fingerabdruck zeigt (das README sagt, wie man ihn dort liest). Diesem Zertifikat "
      "vertrauen? Es kommt beim Speichern in tls_fingerprint."}},
    {TextId::CertificateTrusted,
     {"The certificate {3} is now in the TLS fingerprint field: Test connection again to log in with it, and "
      "Save to keep it.",
      "Das Zertifikat {3} steht jetzt im Feld TLS-Fingerabdruck: Verbindung testen meldet sich damit an, "
      "Speichern beh\xC3\xA4lt es."}},

    {TextId::CallQueued, {"Calling {1}", "Rufe {1} an"}},
    {TextId::CallQueuedFromPhone, {"Calling {1} from {2}", "Rufe {1} von {2} aus an"}},
    {TextId::CallQueuedNamed, {"Calling {2}, {1}", "Rufe {2}, {1} an"}},
    {TextId::CallQueuedFromPhoneNamed, {"Calling {3}, {1} from {2}", "Rufe {3}, {1} von {2} aus an"}},
    {TextId::YourPhone, {"Your phone", "Ihr Telefon"}},
    {TextId::CallAnswered,
     {"{1} answered \xE2\x80\x94 connecting to {2}", "{1} hat abgenommen \xE2\x80\x94 verbinde mit {2}"}},
    {TextId::CallBusy, {"{1} is busy", "{1} ist besetzt"}},
    {TextId::CallNotAnswered, {"{1} did not answer", "{1} hat nicht abgenommen"}},
    {TextId::CallPhoneUnknown,
     {"{1} is not known to the PBX (check its tel_from)",
      "{1} ist der Telefonanlage nicht bekannt (tel_from pr\xC3\xBC" "fen)"}},
    {TextId::CallFailed,
     {"{1} could not be called (the PBX gave reason {2})",
      "{1} konnte nicht angerufen werden (Grund {2} der Telefonanlage)"}},
    {TextId::CallOutcomeUnknown,
     {"The call to {1} was queued, but the PBX did not tell how it went. Give the account \"{2}\" "
      "\"read = call\" in the PBX's manager.conf to see that.",
      "Der Anruf zu {1} wurde angenommen, aber die Telefonanlage meldet nicht, wie er ausging. Geben Sie dem "
      "Konto \"{2}\" in ihrer manager.conf \"read = call\"."}},

    {TextId::IncomingCall, {"Call from {1} \xE2\x80\x94 on {2}", "Anruf von {1} \xE2\x80\x94 auf {2}"}},
    {TextId::IncomingCallNamed,
     {"Call from {3}, {1} \xE2\x80\x94 on {2}", "Anruf von {3}, {1} \xE2\x80\x94 auf {2}"}},
    {TextId::MissedCall, {"Missed call from {1} \xE2\x80\x94 on {2}", "Verpasster Anruf von {1} \xE2\x80\x94 auf {2}"}},
    {TextId::MissedCallNamed,
     {"Missed call from {3}, {1} \xE2\x80\x94 on {2}", "Verpasster Anruf von {3}, {1} \xE2\x80\x94 auf {2}"}},
    {TextId::UnknownCaller, {"an unknown number", "unbekannter Nummer"}},
    {TextId::MissedCallsTip, {"{1} \xE2\x80\x94 missed calls: {2}", "{1} \xE2\x80\x94 verpasste Anrufe: {2}"}},
    {TextId::CallsMeanwhile,
     {"{1} more calls rang meanwhile, and {2} calls were missed: the recent calls list them all.",
      "Inzwischen klingelten {1} weitere Anrufe, und {2} Anrufe wurden verpasst; die letzten Anrufe zeigen sie "
      "alle."}},
    {TextId::AddressBookUnreadable,
     {"The address book {1} cannot be read, so callers show without its names. Check address_book in {2}.",
      "Das Adressbuch {1} kann nicht gelesen werden; Anrufer erscheinen ohne seine Namen. Pr\xC3\xBC"
      "fen Sie address_book in {2}."}},
    {TextId::AddressBookNoColumns,
     {"The address book {1} has no columns for names and telephone numbers, so it gives no names. Check "
      "address_book in {2}.",
      "Das Adressbuch {1} hat keine Spalten f\xC3\xBCr Namen und Telefonnummern und liefert daher keine Namen. "
      "Pr\xC3\xBC" "fen Sie address_book in {2}."}},
    {TextId::AddressBookNotAFile,
     {"The address book {1} is not a file (a pipe, a device or a folder stands there), so it is not read and "
      "callers show without names. Check address_book in {2}.",
      "Das Adressbuch {1} ist keine Datei (dort steht eine Pipe, ein Ger\xC3\xA4t oder ein Ordner); es wird nicht "
      "gelesen, und Anrufer erscheinen ohne Namen. Pr\xC3\xBC" "fen Sie address_book in {2}."}},
    {TextId::LookUpCallerItem, {"Look up caller", "Anrufer nachschlagen"}},
    {TextId::LookUpFailed,
     {"The browser could not be opened for {1}. Check lookup_url in {2} and the desktop's default browser.",
      "Der Browser lie\xC3\x9F sich f\xC3\xBCr {1} nicht \xC3\xB6" "ffnen. Pr\xC3\xBC" "fen Sie lookup_url in {2} "
      "und den Standard-Browser des Desktops."}},
    {TextId::NoCallEvents,
     {"Incoming calls cannot be announced: the PBX at {2} sends the account \"{1}\" no call events. Give it "
      "\"read = call\" in the PBX's manager.conf, or set watch_calls=0 in {3}.",
      "Ankommende Anrufe k\xC3\xB6nnen nicht gemeldet werden: die Telefonanlage {2} sendet dem Konto \"{1}\" "
      "keine Anrufereignisse. Geben Sie ihm in der manager.conf der Anlage \"read = call\", oder setzen Sie "
      "watch_calls=0 in {3}."}},
    {TextId::WatchLoginRefused,
     {"Incoming calls cannot be announced: the PBX at {1} refused the login as \"{2}\" ({3}). Check user and "
      "secret in the [Zorvek] section of {4}.",
      "Ankommende Anrufe k\xC3\xB6nnen nicht gemeldet werden: die Telefonanlage {1} hat die Anmeldung als "
      "\"{2}\" abgelehnt ({3}). Pr\xC3\xBC" "fen Sie user und secret im Abschnitt [Zorvek] von {4}."}},
    {TextId::WatchTipTls,
     {"{1}: calls not announced, the PBX's TLS was refused. Check tls, tls_fingerprint in {2}",
      "{1}: Anrufe nicht gemeldet, TLS der Anlage abgelehnt. tls, tls_fingerprint in {2} pr\xC3\xBC" "fen"}},
    {TextId::WatchTipNotManager,
     {"{1}: calls not announced, no manager answers. Check asterisk_host, asterisk_port in {2}",
      "{1}: Anrufe nicht gemeldet, kein Manager antwortet. asterisk_host, asterisk_port in {2} pr\xC3\xBC" "fen"}},
    {TextId::WatchTipNoConnection,
     {"{1}: calls not announced, no connection. Check asterisk_host, asterisk_port in {2}",
      "{1}: Anrufe nicht gemeldet, keine Verbindung. asterisk_host, asterisk_port in {2} pr\xC3\xBC" "fen"}},
    {TextId::AccountMayOriginate,
     {"Logged in as {1} at {2} port {3}: the account may place calls (Originate).",
      "Angemeldet als {1} an {2} Port {3}: das Konto darf Anrufe aufbauen (Originate)."}},
    {TextId::AccountLoginRefused,
     {"The PBX refused the login as {1}: check the user and the secret.",
      "Die Telefonanlage hat die Anmeldung als {1} abgelehnt: Benutzer (user) und Passwort (secret) "
      "pr\xC3\xBC" "fen."}},
    {TextId::AccountChallengeRefused,
     {"The PBX at {2} port {3} refused the challenge of the md5 login: set the login (auth) to plain in {4}, "
      "or have the PBX's manager checked.",
      "Die Telefonanlage {2} Port {3} hat die Challenge der md5-Anmeldung abgelehnt: die Anmeldung (auth) in {4} "
      "auf plain stellen oder den Manager der Anlage pr\xC3\xBC" "fen lassen."}},
    {TextId::AccountMayNotOriginate,
     {"Logged in as {1}, but the account may not place calls: in the PBX's manager.conf it needs "
      "write = originate.",
      "Angemeldet als {1}, aber das Konto darf keine Anrufe aufbauen: in der manager.conf der Anlage braucht es "
      "write = originate."}},
    {TextId::AccountCannotSeeOutcome,
     {"Logged in as {1}; it may place calls, but is not told how they go: in the PBX's manager.conf the "
      "account needs read = call.",
      "Angemeldet als {1}; das Konto darf Anrufe aufbauen, erf\xC3\xA4hrt aber nicht, wie sie ausgehen: in der "
      "manager.conf der Anlage braucht es read = call."}},
    {TextId::AccountNothingListens,
     {"Nothing answers at {2} port {3} (connection refused): check the address (asterisk_host), the port "
      "(asterisk_port) and that the PBX's manager is enabled.",
      "Unter {2} Port {3} nimmt niemand an (Verbindung abgelehnt): Adresse (asterisk_host) und Port "
      "(asterisk_port) pr\xC3\xBC" "fen und ob der Manager der Anlage eingeschaltet ist."}},
    {TextId::AccountNoAnswer,
     {"No answer from {2} port {3} within 5 seconds: check the address (asterisk_host), the port "
      "(asterisk_port) and any firewall between.",
      "Keine Antwort von {2} Port {3} innerhalb von 5 Sekunden: Adresse (asterisk_host), Port (asterisk_port) "
      "und Firewall pr\xC3\xBC" "fen."}},
    {TextId::AccountNameNotFound,
     {"The name {2} is not known (no address found): check the address (asterisk_host).",
      "Der Name {2} ist unbekannt (keine Adresse gefunden): die Adresse (asterisk_host) pr\xC3\xBC" "fen."}},
    {TextId::AccountNotManager,
     {"Something answers at {2} port {3}, but it is no Asterisk manager: check the port (asterisk_port), "
      "usually 5038.",
      "Unter {2} Port {3} antwortet etwas, aber kein Asterisk-Manager: den Port (asterisk_port) "
      "pr\xC3\xBC" "fen, meist 5038."}},

    {TextId::NoNumberToDial,
     {"No number to dial. Copy a telephone number anywhere or type one into the number field.",
      "Keine Nummer zum W\xC3\xA4hlen. Kopieren Sie irgendwo eine Telefonnummer oder tippen Sie eine in das "
      "Nummernfeld."}},
    {TextId::NotSetUpTip, {"Telquorin: not set up yet", "Telquorin: noch nicht eingerichtet"}},
    {TextId::CannotWriteSettings, {"Unable to write to {1}", "{1} kann nicht geschrieben werden."}},
    {TextId::QuitWithoutSaving, {"Quit without saving the settings?", "Ohne Speichern der Einstellungen beenden?"}},
    {TextId::DialLabel, {"Dial", "W\xC3\xA4hlen"}},
    {TextId::DialItemWithNumber, {"Dial {1}", "{1} w\xC3\xA4hlen"}},
    {TextId::ClipboardDependsOnDesktop,
     {"Whether Telquorin notices copied numbers depends on this desktop: it lets no program watch the "
      "clipboard (no data-control). If a copied number does not show, paste it into the field.",
      "Ob Telquorin kopierte Nummern bemerkt, h\xC3\xA4ngt hier vom Desktop ab: er l\xC3\xA4sst Programme die "
      "Zwischenablage nicht \xC3\xBC" "berwachen (kein data-control). Erscheint eine kopierte Nummer nicht, "
      "f\xC3\xBCgen Sie sie ins Feld ein."}},
    {TextId::SettingsReadableByOthers,
     {"Other users of this computer can read the settings file, and it holds the secret: chmod 600 {1}",
      "Andere Benutzer dieses Rechners k\xC3\xB6nnen die Einstellungsdatei lesen, und sie enth\xC3\xA4lt das "
      "Passwort (secret): chmod 600 {1}"}},
    {TextId::LinkNotANumber,
     {"\"{1}\" is not a telephone number, so nothing was dialled. A link must be tel:, callto: or sip: followed by "
      "a number, as in tel:+49-30-1234567.",
      "\"{1}\" ist keine Telefonnummer, daher wurde nichts gew\xC3\xA4hlt. Ein Link muss mit tel:, callto: oder sip: "
      "und einer Nummer beginnen, wie tel:+49-30-1234567."}},
    {TextId::LinkWhileDialing,
     {"The number {1} from a link came while a dial was running, so it was not dialled. Use the link again once "
      "the dial is over.",
      "Die Nummer {1} aus einem Link kam, w\xC3\xA4hrend ein Anruf lief, und wurde nicht gew\xC3\xA4hlt. Benutzen "
      "Sie den Link noch einmal, sobald der Anruf vorbei ist."}},
    {TextId::LinkHandOverRefused,
     {"Another start handed over \"{1}\": no telephone number (a + and at most {2} digits), so nothing was "
      "dialled. Check the link that started it.",
      "Ein weiterer Start \xC3\xBC" "bergab \"{1}\": keine Telefonnummer (ein + und h\xC3\xB6" "chstens {2} "
      "Ziffern), daher wurde nichts gew\xC3\xA4hlt. Pr\xC3\xBC" "fen Sie den Link, der ihn startete."}},
    {TextId::PbxConfigHead,
     {"; Telquorin's manager account for the settings in {1}.\n"
      "; Paste it into /etc/asterisk/manager.conf on the PBX, put the secret in place of the text in <>,\n"
      "; then load it: asterisk -rx 'manager reload'\n"
      "; The filters let this account see its own dials' outcomes and its own phones' calls only.",
      "; Das Manager-Konto von Telquorin f\xC3\xBCr die Einstellungen in {1}.\n"
      "; In /etc/asterisk/manager.conf auf der Telefonanlage einf\xC3\xBCgen, das Secret an die Stelle des Textes in <>\n"
      "; setzen und dann laden: asterisk -rx 'manager reload'\n"
      "; Die Filter lassen dieses Konto nur die eigenen Anrufergebnisse und die Anrufe der eigenen Telefone sehen."}},
    {TextId::PbxConfigSecret,
     {"<the secret from the settings named above>", "<das Secret aus den oben genannten Einstellungen>"}},
    {TextId::PbxConfigPermitUnknown,
     {"; this computer's address is not known: put it in and remove the \";\" before permit",
      "; die Adresse dieses Rechners ist nicht bekannt: eintragen und das \";\" vor permit entfernen"}},
    {TextId::PbxConfigNoPhones,
     {"; {1} names no own phone yet (tel_from in [TEL1]): add one and make this block again.",
      "; {1} nennt noch kein eigenes Telefon (tel_from in [TEL1]): eines eintragen und diesen Block neu erzeugen."}},
    {TextId::PbxConfigNoAccount,
     {"; manager.conf cannot hold the user in {1} as an account's name (no ; [ ] or line break, not \"general\", "
      "at most 79 characters): choose another user and make this block again.",
      "; manager.conf kann den Benutzer aus {1} nicht als Namen eines Kontos aufnehmen (kein ; [ ] oder "
      "Zeilenumbruch, nicht \"general\", h\xC3\xB6" "chstens 79 Zeichen): einen anderen Benutzer w\xC3\xA4hlen und "
      "diesen Block neu erzeugen."}},
    {TextId::AccountNameRefused,
     {"The user in {1} (user in [Zorvek]) cannot name an account in manager.conf: no ; [ ] or line break, not "
      "\"general\", at most 79 characters. {2} is used until you change it in the settings.",
      "Der Benutzer in {1} (user in [Zorvek]) kann kein Konto in manager.conf benennen: kein ; [ ] oder "
      "Zeilenumbruch, nicht \"general\", h\xC3\xB6" "chstens 79 Zeichen. Bis zur \xC3\x84nderung in den "
      "Einstellungen gilt {2}."}},
    {TextId::HotKeyRefused,
     {"The key {1} for dialling the selected text could not be set up: another program uses it. Choose another "
      "key in the settings (hotkey in {2}).",
      "Die Taste {1} zum W\xC3\xA4hlen des markierten Textes lie\xC3\x9F sich nicht einrichten: ein anderes Programm "
      "benutzt sie. W\xC3\xA4hlen Sie in den Einstellungen eine andere Taste (hotkey in {2})."}},
    {TextId::HotKeyNeedsDesktopShortcut,
     {"This desktop gives no program a key of its own, so {1} (hotkey in {2}) does nothing. In the desktop's "
      "keyboard settings, add a shortcut that runs: telquorin --dial-selection",
      "Dieser Desktop gibt keinem Programm eine eigene Taste, daher bewirkt {1} (hotkey in {2}) nichts. Legen Sie "
      "in den Tastatureinstellungen des Desktops ein Tastenk\xC3\xBCrzel an, das ausf\xC3\xBChrt: telquorin "
      "--dial-selection"}},
    {TextId::SelectionWithoutNumber,
     {"The selected text holds no telephone number, so nothing was dialled. Select a number with the mouse, then "
      "press the key again.",
      "Der markierte Text enth\xC3\xA4lt keine Telefonnummer, daher wurde nichts gew\xC3\xA4hlt. Markieren Sie "
      "eine Nummer mit der Maus und dr\xC3\xBC" "cken Sie die Taste noch einmal."}},
    {TextId::SelectionWhileDialing,
     {"The selected number {1} came while a dial was running, so it was not dialled. Press the key again once the "
      "dial is over.",
      "Die markierte Nummer {1} kam, w\xC3\xA4hrend ein Anruf lief, und wurde nicht gew\xC3\xA4hlt. Dr\xC3\xBC"
      "cken Sie die Taste noch einmal, sobald der Anruf vorbei ist."}},
    {TextId::SelectionNotHandedOver,
     {"The program that holds the selected text did not hand it over within a second, so nothing was dialled. "
      "Press the key again, or copy the number and dial it from the window.",
      "Das Programm, das den markierten Text h\xC3\xA4lt, hat ihn nicht innerhalb einer Sekunde herausgegeben, "
      "daher wurde nichts gew\xC3\xA4hlt. Dr\xC3\xBC" "cken Sie die Taste noch einmal, oder kopieren Sie die "
      "Nummer und w\xC3\xA4hlen Sie sie im Fenster."}},

    {TextId::SettingsTitle, {"Telquorin settings", "Telquorin-Einstellungen"}},
    {TextId::WindowHint,
     {"Copy a telephone number anywhere, then press the dial button",
      "Kopieren Sie irgendwo eine Telefonnummer und dr\xC3\xBC" "cken Sie dann die W\xC3\xA4hltaste"}},
    {TextId::CaptionConnecting, {"Connecting {1}", "Verbinde mit {1}"}},
    {TextId::CaptionConnected, {"Connected", "Verbunden"}},
    {TextId::CaptionDisconnected, {"Disconnected", "Getrennt"}},
    {TextId::StartWithDesktop, {"Start with the desktop", "Mit dem Desktop starten"}},
    {TextId::CannotChangeStartWithDesktop,
     {"Telquorin could not change whether it starts with the desktop: {1} cannot be written. Check that "
      "this place may be written to. Nothing was saved; the window keeps your values.",
      "Telquorin konnte nicht \xC3\xA4ndern, ob es mit dem Desktop startet: {1} kann nicht geschrieben werden. "
      "Bitte pr\xC3\xBC" "fen, ob dort geschrieben werden darf. Nichts wurde gespeichert; das Fenster "
      "beh\xC3\xA4lt Ihre Werte."}},
    {TextId::KeychainNotAnswering,
     {"No keychain gave the secret for {1} (secret_store=keychain in {2}): none runs, or it stayed locked. "
      "Unlock it and try again, or untick the keychain in the settings and enter the secret.",
      "Kein Schl\xC3\xBCsselbund gab das Passwort f\xC3\xBCr {1} (secret_store=keychain in {2}): keiner "
      "l\xC3\xA4uft oder er ist gesperrt. Entsperren und neu versuchen, oder Haken in den Einstellungen "
      "entfernen."}},
    {TextId::KeychainNoSecret,
     {"The system's keychain holds no secret for {1} (secret_store=keychain in {2}). Enter the secret in the "
      "settings and save.",
      "Der Schl\xC3\xBCsselbund des Systems hat kein Passwort f\xC3\xBCr {1} (secret_store=keychain in {2}). "
      "Passwort in den Einstellungen eintragen und speichern."}},
    {TextId::KeychainSecretRefused,
     {"The keychain's secret for {1} (secret_store=keychain in {2}) holds a line break, which would send the PBX "
      "commands: nothing was sent. Enter the secret in the settings and save.",
      "Das Passwort f\xC3\xBCr {1} im Schl\xC3\xBCsselbund (secret_store=keychain in {2}) enth\xC3\xA4lt einen "
      "Zeilenumbruch, der Befehle an die Anlage sendete: nichts gesendet. Passwort in den Einstellungen eintragen "
      "und speichern."}},
    {TextId::KeychainDialWaiting,
     {"Waiting for the system's keychain\xE2\x80\xA6", "Warte auf den Schl\xC3\xBCsselbund des Systems\xE2\x80\xA6"}},
    {TextId::KeychainStoreRefused,
     {"The secret could not be kept in the system's keychain: no keychain answered, or it stayed locked. "
      "Nothing was saved to {1}; the window keeps your values. Unlock or start the keychain and save again, or "
      "untick \"Keep the secret in the system's keychain\" to keep the secret in the file.",
      "Das Passwort lie\xC3\x9F sich nicht im Schl\xC3\xBCsselbund des Systems aufbewahren: kein "
      "Schl\xC3\xBCsselbund hat geantwortet, oder er blieb gesperrt. Nichts wurde in {1} gespeichert; das "
      "Fenster beh\xC3\xA4lt Ihre Werte. Entsperren oder starten Sie den Schl\xC3\xBCsselbund und speichern "
      "Sie noch einmal, oder entfernen Sie den Haken bei \"Passwort im Schl\xC3\xBCsselbund des "
      "Systems aufbewahren\", dann steht das Passwort in der Datei."}},
    {TextId::KeychainSaveWaiting,
     {"Waiting for the system's keychain to keep the secret (it may ask you to unlock it first); {1} is "
      "written once it has.",
      "Warte darauf, dass der Schl\xC3\xBCsselbund des Systems das Passwort aufbewahrt (er fragt vielleicht "
      "erst nach seinem Kennwort); {1} wird danach geschrieben."}},
    {TextId::RecentCallsTitle, {"Recent calls", "Letzte Anrufe"}},
    {TextId::RecentColumnTime, {"Time", "Zeit"}},
    {TextId::RecentColumnCall, {"Call", "Anruf"}},
    {TextId::RecentColumnNumber, {"Number", "Nummer"}},
    {TextId::RecentColumnName, {"Name", "Name"}},
    {TextId::RecentColumnPhone, {"Phone", "Telefon"}},
    {TextId::RecentOutgoingAnswered, {"Outgoing, answered", "Abgehend, angenommen"}},
    {TextId::RecentOutgoingBusy, {"Outgoing, busy", "Abgehend, besetzt"}},
    {TextId::RecentOutgoingNotAnswered, {"Outgoing, not answered", "Abgehend, nicht angenommen"}},
    {TextId::RecentOutgoingFailed, {"Outgoing, failed", "Abgehend, fehlgeschlagen"}},
    {TextId::RecentOutgoingUnknown, {"Outgoing, outcome unknown", "Abgehend, Ausgang unbekannt"}},
    {TextId::RecentOutgoingNotPlaced, {"Outgoing, not placed", "Abgehend, nicht zustande gekommen"}},
    {TextId::RecentIncomingAnswered, {"Incoming, answered", "Ankommend, angenommen"}},
    {TextId::RecentMissed, {"Missed", "Verpasst"}},
    {TextId::RecentCopyNumber, {"Copy number", "Nummer kopieren"}},
    {TextId::RecentLookUp, {"Look up", "Nachschlagen"}},
    {TextId::CallsFileNotWritten,
     {"Telquorin could not write the recent calls to {1}. Check that this file may be written to; to keep no "
      "calls, set keep_calls=0 in the [Zorvek] section of the settings file.",
      "Telquorin konnte die letzten Anrufe nicht in {1} schreiben. Bitte pr\xC3\xBC" "fen, ob diese Datei "
      "geschrieben werden darf; um keine Anrufe zu behalten, keep_calls=0 im Abschnitt [Zorvek] der "
      "Einstellungsdatei setzen."}},
};

// Walks the table at compile time and compares each row's id with its index. A swapped pair, a
// repeated id or a row left out in the middle shows up at the first position that no longer fits:
// if rows 3 and 4 both carried id 3, index 4 would meet id 3 and the result would be false. It has
// to be constexpr, since a static_assert accepts only a constant expression.
constexpr bool in_id_order() {
    // The bound is taken from the array itself, so added rows are covered without a number to keep
    // up to date. It counts the rows that exist, not the ids that ought to have one.
    for (std::size_t i = 0; i < sizeof kCatalogue / sizeof kCatalogue[0]; ++i)
        if (static_cast<std::size_t>(kCatalogue[i].id) != i) return false;
    // True means only that the rows present are numbered 0, 1, 2 and so on without a gap. A table
    // that lacks its last row also gets here, which is why the number of rows is compared with
    // TextId::Count separately.
    return true;
}
// Catches what the order check can't: an id added just before Count without a row at the end of
// the table. Count then goes up by one while the number of rows stays, and the build stops. This
// relies on Count being the last enumerator and on the ids being numbered from 0 without gaps, so
// Count must stay behind any id that is added.
static_assert(sizeof kCatalogue / sizeof kCatalogue[0] == static_cast<std::size_t>(TextId::Count),
              "every text id has one row");
// Together with the row count this makes the unchecked indexing in catalogue_text valid: each id
// below Count has a row, and that row is its own. When this fails after a new message was added,
// the row stands at another place in the table than its id does in the enum. Move one of them
// rather than loosen the check.
static_assert(in_id_order(), "the rows stand in the order of their ids");

}  // namespace

// Maps the value of the language setting to a language. There is no error result: whatever isn't
// recognised gives English, so callers always have a language to pass on to user_text.
Language language_of(const std::string& language_setting) {
    // The comparison is exact and case-sensitive. "german" gives German, while "German", "de",
    // "german " with a trailing space and an empty setting all give English. Code that writes this
    // setting has to use precisely the lower-case word.
    return language_setting == "german" ? Language::German : Language::English;
}

// Constant-time lookup by position, with no range check at run time. The id must be a real
// message: TextId::Count, or a number cast to TextId that is not below it, would read past the end
// of the table. The reference points into the constexpr table, which has static storage, so it
// stays valid for the whole run and callers may keep it.
const Bilingual& catalogue_text(TextId id) { return kCatalogue[static_cast<std::size_t>(id)].text; }

// One pass over the pattern: what an argument brings is appended, never read again.
std::string fill_placeholders(const std::string& pattern, const std::vector<std::string>& args) {
    // The result is built in a string of its own, and the pattern is only read. That separation is
    // what keeps an argument's braces harmless: if {1} is filled with the text "{2}", those three
    // characters land here, where no scan looks, and appear in the message as they are.
    std::string out;
    // Only a first guess at the size, which spares reallocations when the arguments are about as
    // long as their placeholders. Longer arguments, such as a file path in place of the three
    // bytes of {3}, simply make the string grow.
    out.reserve(pattern.size());
    // Index of the first pattern byte not yet dealt with. At the top of each round, everything
    // before it has already been copied or replaced in out.
    std::size_t i = 0;
    // Each round moves i forward by at least one byte, either past a whole placeholder or past a
    // single character, so the loop ends for any pattern. An empty pattern skips it and gives an
    // empty text.
    while (i < pattern.size()) {
        // Working byte by byte is fine for the UTF-8 text of the table. In UTF-8 the bytes of a
        // multi-byte character all have the high bit set, so none of them can be mistaken for a
        // brace or a digit, and they are copied through one after the other in their order.
        const char c = pattern[i];
        // Will point just behind the last digit read. As long as it still equals i + 1, no digit
        // has followed, which is how the test below tells "{}" or a lone brace from a numbered
        // placeholder.
        std::size_t end = i + 1;
        // Starts at 0, which is no valid placeholder number because counting begins at 1. A
        // pattern with "{0}" therefore ends up with n still 0 and is left as it stands.
        std::size_t n = 0;
        // Reads the decimal number behind an opening brace; for any other character the first
        // condition ends it at once. The bounds test must come before pattern[end] is read. The
        // last condition stops the loop as soon as n is larger than the number of arguments, so a
        // long run of digits can't overflow n. With 3 arguments, "{12}" gives n = 1, then n = 12,
        // and stops there; "{400}" stops at n = 4 with end on the first 0.
        while (c == '{' && end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9' && n <= args.size())
            n = n * 10 + static_cast<std::size_t>(pattern[end++] - '0');
        // A placeholder counts only if at least one digit was read, a closing brace follows
        // directly and the number names an argument that was passed. The bounds test again guards
        // the read of pattern[end], for a pattern that breaks off as in "Calling {1". With one
        // argument "{1}" passes, while "{2}", "{0}", "{}" and "{1 }" fail and stay visible in the
        // text. Leading zeros are accepted: "{01}" means the same as "{1}".
        if (end > i + 1 && end < pattern.size() && pattern[end] == '}' && n >= 1 && n <= args.size()) {
            // Placeholders count from 1 and the vector from 0. The number decides, not the
            // position in the text: "Calling {2}, {1}" with the arguments "123" and "Ann" gives
            // "Calling Ann, 123". The same number may occur more than once, and an argument no
            // placeholder names is ignored. Nothing is put around the value, so where a row ends
            // in ".{4}", the argument must bring its own leading space, and an empty one makes the
            // placeholder vanish.
            out += args[n - 1];
            // Goes on behind the closing brace. For "{1}" at index 8, end is 10, so the next round
            // starts at 11.
            i = end + 1;
            // Needed so that the copying below is skipped. Otherwise the opening brace held in c
            // would be appended after the argument, and the character behind the placeholder would
            // be lost.
            continue;
        }
        // Reached for ordinary characters and for an opening brace that starts no valid
        // placeholder. Nothing is dropped or reported, so a placeholder without its argument shows
        // in the message as typed, for example "Calling {1}" when args is empty.
        out += c;
        // Steps over one byte only, even if digits were already read behind a brace. They are
        // copied in the next rounds as ordinary characters, and a placeholder that starts right
        // after the brace is still found: "{{1}" with the argument "x" becomes "{x".
        ++i;
    }
    // Holds each pattern byte in its order, except for the placeholders that were replaced. Since
    // an unmatched placeholder is kept, a caller can't tell from the return value whether all of
    // them were filled.
    return out;
}

// The whole path from an id to text ready for display; the other functions here are its steps.
// args must follow the numbering of the row that belongs to id: {1} takes the first element, {2}
// the second. A text without placeholders, such as that of CallsFileNotWritten's neighbour
// RecentLookUp, needs only an empty vector. The id must be one that has a row, as catalogue_text
// requires.
std::string user_text(TextId id, Language language, const std::vector<std::string>& args) {
    // Filling comes before native_text, so wording and arguments go through it as one string, and
    // the arguments have to be in the same UTF-8 as the table. The filled string is a temporary
    // that lives until the end of this return expression, which keeps the c_str() pointer valid
    // during the call. That pointer carries no length, so the text ends at its first zero byte and
    // an argument shouldn't contain one.
    return native_text(fill_placeholders(catalogue_text(id).In(language), args).c_str());
}
