#pragma once
// The desktop application's message sink: real modal message boxes, parented
// to the active window so they stay on top of the program.
#include "platform/Messages.h"

namespace brantel {

class QtMessages : public MessageSink {
public:
    MessageAnswer Show(MessageIcon icon, MessageButtons buttons, const std::string& title, const std::string& text,
                       MessageAnswer defaultAnswer) override;
};

}  // namespace brantel
