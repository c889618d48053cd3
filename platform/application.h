// The application object and the framework's exception class.
#pragma once

#include <new>
#include <string>

#include "platform/forms.h"

// The framework's exception: what reaches the user in the error box is its message.
class Exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    virtual ~Exception() = default;
    std::string Message;
};

// Raised when the settings file cannot be written; the message names the file.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class TApplication : public TComponent, public TFormHost {
public:
    TApplication();
    ~TApplication() override;

    void Initialize() {}
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& t) { title_ = t; }
    std::string ExeName() const;
    WindowHandle Handle() const;
    IconHandle Icon() const;

    // Whether Run shows the main form before it starts the message loop.
    bool ShowMainForm = true;
    TForm* MainForm() const override { return main_form_; }

    // Creates a form owned by the application: `ref` points at it while its constructor runs
    // (and is cleared again when the constructor fails), then OnCreate runs. The first form
    // created becomes the main form.
    template <class F>
    void CreateForm(F*& ref) {
        void* memory = ::operator new(sizeof(F));
        ref = static_cast<F*>(memory);
        try {
            new (memory) F(this);
        } catch (...) {
            ref = nullptr;
            ::operator delete(memory);
            throw;
        }
        if (!main_form_) main_form_ = ref;
        ref->DoCreate();
    }

    // Shows the main form (when ShowMainForm) and runs the message loop until Terminate.
    void Run();
    void Terminate() override;
    bool Terminated() const { return terminated_; }

    // The error box: the exception's message under the title, an error icon, OK.
    void ShowException(const Exception& e);

    // The form is going away; forget it if it is the main form.
    void FormDestroyed(TForm* f) override;

private:
    std::string title_;
    TForm* main_form_ = nullptr;
    bool terminated_ = false;
};

// The one application object while the program runs (null outside a run).
extern TApplication* Application;
