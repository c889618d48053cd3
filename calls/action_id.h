// The ActionIDs this desk sends. Every one starts with the desk's own prefix, so that the PBX can
// hand a desk the answers to its own originates and no other desk's: the manager account's
// event filter matches OriginateResponse events whose ActionID starts with that prefix.
#pragma once

#include <chrono>
#include <string>

// "telquorin-", the manager user, and "-": one prefix per manager account, since the filter
// belongs to the account. Characters other than letters, digits, "_" and "." are written as
// "%XX", the hyphen too, so no desk's prefix is the start of another's ("telquorin-ab-" is not
// the start of "telquorin-ab%2Dx-"), and the prefix is safe in a header and in manager.conf,
// where ";" would start a comment. It starts with "telquorin-" as the ActionIDs always did.
std::string action_id_prefix(const std::string& user);

// The prefix followed by `what`, which tells this desk's actions apart.
std::string make_action_id(const std::string& user, const std::string& what);

// What tells one action of this desk from another: `count` numbers the actions of one run (a
// dial, a check) begun at `started`. Unique enough that another program's action on the same
// PBX never carries it, since every session that reads calls may be sent every call's outcome.
std::string action_serial(std::chrono::system_clock::time_point started, unsigned count);
