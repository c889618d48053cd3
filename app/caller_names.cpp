#include <algorithm>
#include <thread>
#include <utility>

#include "app/program.h"
#include "calls/caller_lookup.h"
#include "capture/number_rules.h"
#include "common/text.h"
#include "platform/desktop.h"

// A book of 100,000 contacts takes a good part of a second to read on a slow desk computer, and
// its file may lie on a network share that is slow to answer: the reading (the file's stamp
// included) runs on a thread of its own, and the book it made takes the old one's place on the
// GUI thread. Until then the old book, or none at start, gives the names.
void Program::ReadAddressBook(bool anew) {
    if (anew) {
        if (book_cancel_) book_cancel_->store(true);
        ++book_turn_;
        book_.reset();
        book_stamp_ = FileStamp{};
        book_read_once_ = false;
        book_reading_ = false;
        book_check_again_ = false;
    }
    if (cfg.address_book.empty()) return;
    if (book_reading_) {
        book_check_again_ = true;
        return;
    }
    book_reading_ = true;
    book_cancel_ = std::make_shared<std::atomic<bool>>(false);
    const std::string path = cfg.address_book;
    DialRules rules = Rules();
    rules.outside_line.clear();  // the key has none: caller_key need not copy the rules for each number
    const FileStamp known = book_stamp_;
    const bool always = !book_read_once_;
    const unsigned turn = book_turn_;
    std::weak_ptr<int> alive = alive_;
    std::shared_ptr<std::atomic<bool>> cancel = book_cancel_;
    std::thread([this, path, rules, known, always, turn, alive, cancel] {
        const FileStamp stamp = file_stamp(path);
        std::optional<AddressBookLoad> load;
        if (always || stamp != known) {
            load = load_address_book(
                path, [rules](const std::string& number) { return caller_key(number.c_str(), rules); }, cancel.get());
        }
        if (cancel->load()) return;
        desktop().PostCall([this, turn, path, stamp, load, alive] {
            if (alive.lock()) AddressBookRead(turn, path, stamp, load);
        });
    }).detach();
}

void Program::AddressBookRead(unsigned turn, const std::string& path, const FileStamp& stamp,
                              std::optional<AddressBookLoad> load) {
    if (turn != book_turn_) return;  // the settings changed meanwhile
    book_reading_ = false;
    if (load) {
        book_read_once_ = true;
        book_stamp_ = stamp;
        book_ = load->book;
        Log.Write("%s", address_book_log_line(path, *load).c_str());
        // Told when it happens, which is at start or once the file changed: not at every call.
        if (!load->readable || load->no_columns) {
            const TextId id = load->not_a_file ? TextId::AddressBookNotAFile
                              : load->readable ? TextId::AddressBookNoColumns
                                               : TextId::AddressBookUnreadable;
            Tray.ShowNotice(Title(), user_text(id, TextLanguage(), {path, SettingsFile()}).c_str(), true);
        }
    }
    if (book_check_again_) {
        book_check_again_ = false;
        ReadAddressBook(false);
    }
}

void Program::CheckAddressBook() { ReadAddressBook(false); }

std::string Program::NameFor(const std::string& number) const { return book_ ? book_->NameFor(number) : std::string(); }

// The user's own book knows the caller as the user does; the PBX's name (a trunk's caller name,
// an extension's label) stands only where the book has none.
// A book is a file anyone may have sent the user: its names, like the PBX's, lose what would turn
// the notice's text around or break its line.
std::string Program::CallerName(const CallRecord& record) const {
    const std::string name = NameFor(record.number);
    return name.empty() ? record.name : plain_native(name);
}

void Program::LookUp(const std::string& number) {
    if (cfg.lookup_url.empty()) return;
    const std::string international = international_form(number.c_str(), Rules());
    if (international.empty()) return;
    const std::string address = lookup_address(cfg.lookup_url, international);
    Log.Write("Look up %s", international.c_str());
    if (desktop().OpenUrl(address)) return;
    Log.Write("Browser refused %s", address.c_str());
    Tray.ShowNotice(Title(), user_text(TextId::LookUpFailed, TextLanguage(), {address, SettingsFile()}).c_str(), true);
}

void Program::TrayMenuClickLookUp(TObject*) { LookUp(last_caller_); }

void Program::UpdateLookUpItem() {
    TPopupMenu& menu = *Form->PopupMenu1;
    TMenuItem* item = Form->TrayMenuLookUp;
    item->SetCaption(user_text(TextId::LookUpCallerItem, TextLanguage()));
    item->SetEnabled(!last_caller_.empty());
    const auto at = std::find(menu.Items.begin(), menu.Items.end(), item);
    const bool shown = at != menu.Items.end();
    const bool wanted = !cfg.lookup_url.empty();
    if (shown == wanted) return;
    if (wanted) menu.Items.insert(std::find(menu.Items.begin(), menu.Items.end(), Form->TrayMenuSettings), item);
    else menu.Items.erase(at);
    desktop().MenuChanged(menu);
}
