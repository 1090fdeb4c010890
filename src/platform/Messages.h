#pragma once
// Message boxes. Logic code shows warnings, errors, information and questions
// through this interface so that it runs headless: the default sink prints to
// stderr (and answers questions with their default button), tests install a
// CapturingMessages to read the texts and script the answers, and the desktop
// application installs a sink that shows real modal boxes.
//
// Texts keep the program's own line breaks (CR, LF or CR LF); a sink shows
// them as line breaks.
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace brantel {

// The application's title, the caption of every message box unless a window
// gives its own.
inline constexpr const char* kAppTitle = "Brantel";

enum class MessageIcon { Information, Warning, Error, Question };

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

enum class MessageAnswer { Ok, Cancel, Yes, No, Retry };

struct MessageRecord {
    MessageIcon Icon;
    MessageButtons Buttons;
    std::string Title;
    std::string Text;
    MessageAnswer Answer;  // what the box returned
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows a box and returns the button pressed. defaultAnswer is the button
    // that has the focus (what Enter would press).
    virtual MessageAnswer Show(MessageIcon icon, MessageButtons buttons, const std::string& title,
                               const std::string& text, MessageAnswer defaultAnswer) = 0;
};

// Prints "[Warning] Title: text" to stderr and returns the default answer.
class StderrMessages : public MessageSink {
public:
    MessageAnswer Show(MessageIcon icon, MessageButtons buttons, const std::string& title, const std::string& text,
                       MessageAnswer defaultAnswer) override;
};

// Records every box. Questions take the next scripted answer, or the default
// answer when the script is empty.
class CapturingMessages : public MessageSink {
public:
    MessageAnswer Show(MessageIcon icon, MessageButtons buttons, const std::string& title, const std::string& text,
                       MessageAnswer defaultAnswer) override;

    std::vector<MessageRecord> Shown;
    std::deque<MessageAnswer> Answers;

    // Text of the last box shown ("" when none).
    std::string LastText() const { return Shown.empty() ? std::string() : Shown.back().Text; }
    void Reset()
    {
        Shown.clear();
        Answers.clear();
    }
};

// The process-wide sink. Starts as a StderrMessages.
MessageSink& Messages();
// Installs a sink (not owned; pass nullptr to go back to stderr). Returns the
// previous one (nullptr when it was the built-in stderr sink).
MessageSink* SetMessages(MessageSink* sink);

// Installs a sink for the lifetime of the guard (tests).
class ScopedMessages {
public:
    explicit ScopedMessages(MessageSink& sink) : previous_(SetMessages(&sink)) {}
    ~ScopedMessages() { SetMessages(previous_); }
    ScopedMessages(const ScopedMessages&) = delete;
    ScopedMessages& operator=(const ScopedMessages&) = delete;

private:
    MessageSink* previous_;
};

// Convenience forms; the title defaults to the application's title.
void WarningBox(const std::string& text, const std::string& title = kAppTitle);
void ErrorBox(const std::string& text, const std::string& title = kAppTitle);
void InformationBox(const std::string& text, const std::string& title = kAppTitle);
MessageAnswer QuestionBox(const std::string& text, MessageButtons buttons = MessageButtons::YesNo,
                          MessageAnswer defaultAnswer = MessageAnswer::Yes, const std::string& title = kAppTitle);

const char* MessageIconName(MessageIcon icon);        // "Information", "Warning", "Error", "Question"
const char* MessageAnswerName(MessageAnswer answer);  // "OK", "Cancel", "Yes", "No", "Retry"

}  // namespace brantel
