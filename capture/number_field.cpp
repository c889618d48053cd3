#include "capture/number_field.h"

#include "app/telquorin_unit1.h"

std::string tel_to = "0";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool extract_digits(const char* text, std::string& target) {
    std::string result;
    for (const char* p = text; *p; ++p)
        if (is_digit(*p)) result += *p;
    if (result.empty()) return false;
    target = result;
    return true;
}

void TForm1::Edit1Change(TObject*) { extract_digits(Edit1->Text().c_str(), tel_to); }
