#pragma once
// Answers the interface's message boxes in order and keeps what was asked,
// so a test can check "Desea finalizar el protocolo?" was asked and answer it.
// Where no test answers them, a box is a failure of the test running then,
// never a real box: under the offscreen platform nobody would close it.
#include "platform/qt/TMessageService.h"
#include "support/qt/QtPrinters.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <iterator>
#include <ostream>
#include <utility>
#include <vector>

namespace messages {

// A failed comparison names the kind of box, not "4-byte object <01-00 00-00>".
inline void PrintTo(TKind kind, std::ostream* out)
{
    const char* const names[] = {"Information", "Warning", "Error", "Confirmation"};
    const auto k = static_cast<unsigned>(kind);
    if (k < std::size(names)) *out << "TKind::" << names[k];
    else *out << "TKind(" << k << ")";
}

}  // namespace messages

// The interface tests' message service while no test answers the boxes:
// a box shown then (the late answer of a print handed over in an earlier
// test...) fails the test running, naming its text, and is answered as a
// box closed with Esc. A test that means to show the real Qt box installs
// it by name (messages::install(nullptr)).
class TUnexpectedBoxes : public messages::IMessageService {
public:
    static TUnexpectedBoxes& instance()
    {
        static TUnexpectedBoxes boxes;
        return boxes;
    }
    int show(const messages::TMessage& message) override
    {
        ADD_FAILURE() << "A message box no test answers: \"" << message.text.toStdString() << '"';
        if ((message.buttons & messages::mbCancel) != 0) return messages::mbCancel;
        if ((message.buttons & messages::mbNo) != 0) return messages::mbNo;
        return messages::mbOK;
    }
};

class TScriptedMessages : public messages::IMessageService {
public:
    TScriptedMessages() { messages::install(this); }
    ~TScriptedMessages() override { messages::install(&TUnexpectedBoxes::instance()); }
    TScriptedMessages(const TScriptedMessages&) = delete;
    TScriptedMessages& operator=(const TScriptedMessages&) = delete;

    // The next answer; with none queued a question gets Yes, anything else OK.
    void answer(int button) { answers.push_back({button, nullptr}); }
    // The next answer, given once the operator has done what the box asks
    // (freed room on the disk...).
    void answer(int button, std::function<void()> first) { answers.push_back({button, std::move(first)}); }

    int show(const messages::TMessage& message) override
    {
        shownMessages.push_back(message);
        if (!answers.empty()) {
            auto [a, first] = std::move(answers.front());
            answers.pop_front();
            if (first) first();
            return a;
        }
        if ((message.buttons & messages::mbYes) != 0) return messages::mbYes;
        return messages::mbOK;
    }

    const std::vector<messages::TMessage>& asked() const { return shownMessages; }
    QStringList texts() const
    {
        QStringList all;
        for (const auto& m : shownMessages) all << m.text;
        return all;
    }
    void clear() { shownMessages.clear(); }

private:
    std::deque<std::pair<int, std::function<void()>>> answers;
    std::vector<messages::TMessage> shownMessages;
};
