/*
 * Sends every message box to one process-wide sink: the one installed with SetMessages, or else a
 * StderrMessages built on first use. WarningBox, ErrorBox, InformationBox and QuestionBox only
 * pick the icon and buttons and then call Show on Messages(). Whichever sink is current therefore
 * decides what the user sees and which answer comes back.
 */
#include "platform/Messages.h"

#include <iostream>

namespace brantel {

namespace {

// Function-local static: it is built on the first call, so Messages() works before any sink is
// installed, and SetMessages never has to own it.
StderrMessages& builtIn()
{
    static StderrMessages sink;
    return sink;
}

// Null means the built-in sink is current. That is why SetMessages returns nullptr for it, and why
// restoring that nullptr goes back to stderr.
MessageSink* current = nullptr;

// Worked: "a\r\nb\rc" becomes "a\nb\nc"; a lone LF is copied as it is.
std::string oneLineBreaks(const std::string& text)
{
    // CR LF and lone CR both become a newline so the stderr form reads well.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

const char* MessageIconName(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return "Information";
    case MessageIcon::Warning: return "Warning";
    case MessageIcon::Error: return "Error";
    case MessageIcon::Question: return "Question";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast.
    return "Message";
}

const char* MessageAnswerName(MessageAnswer answer)
{
    switch (answer) {
    case MessageAnswer::Ok: return "OK";
    case MessageAnswer::Cancel: return "Cancel";
    case MessageAnswer::Yes: return "Yes";
    case MessageAnswer::No: return "No";
    case MessageAnswer::Retry: return "Retry";
    }
    return "?";
}

MessageAnswer StderrMessages::Show(MessageIcon icon, MessageButtons, const std::string& title, const std::string& text,
                                   MessageAnswer defaultAnswer)
{
    // The buttons are ignored. Only a question prints the answer it takes, after "->" on its own
    // line, and std::endl flushes so the line appears at once.
    std::cerr << "[" << MessageIconName(icon) << "] " << title << ": " << oneLineBreaks(text);
    if (icon == MessageIcon::Question) std::cerr << "\n  -> " << MessageAnswerName(defaultAnswer);
    std::cerr << std::endl;
    return defaultAnswer;
}

MessageAnswer CapturingMessages::Show(MessageIcon icon, MessageButtons buttons, const std::string& title,
                                      const std::string& text, MessageAnswer defaultAnswer)
{
    // Every box takes the front scripted answer, not only a question. A script must therefore hold
    // answers for any warnings shown before the question it targets. With the script empty, the
    // default is returned.
    MessageAnswer answer = defaultAnswer;
    if (!Answers.empty()) {
        answer = Answers.front();
        Answers.pop_front();
    }
    // The record holds the answer actually returned, scripted or default.
    Shown.push_back({icon, buttons, title, text, answer});
    return answer;
}

MessageSink& Messages() { return current ? *current : static_cast<MessageSink&>(builtIn()); }

MessageSink* SetMessages(MessageSink* sink)
{
    MessageSink* previous = current;
    current = sink;
    return previous;
}

void WarningBox(const std::string& text, const std::string& title)
{
    Messages().Show(MessageIcon::Warning, MessageButtons::Ok, title, text, MessageAnswer::Ok);
}

void ErrorBox(const std::string& text, const std::string& title)
{
    Messages().Show(MessageIcon::Error, MessageButtons::Ok, title, text, MessageAnswer::Ok);
}

void InformationBox(const std::string& text, const std::string& title)
{
    Messages().Show(MessageIcon::Information, MessageButtons::Ok, title, text, MessageAnswer::Ok);
}

MessageAnswer QuestionBox(const std::string& text, MessageButtons buttons, MessageAnswer defaultAnswer,
                          const std::string& title)
{
    return Messages().Show(MessageIcon::Question, buttons, title, text, defaultAnswer);
}

}  // namespace brantel
