// The event editor: times as the study clock counts them, refusals that
// keep the dialog open, Cancel that always closes.
#include "review/TFormEventEditor.h"
#include "support/qt/TScriptedMessages.h"

#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

// Each case pairs a typed text with the seconds it should mean, or with no value where the text
// must be refused. parseTime returns a fraction of a day, so the check multiplies by 86400:
// "00:02:30" gives 150/86400, which maps back to 150. A leading space before the hour still
// parses. Hour 25, minute 60, blank fields and an empty string all give no value.
TEST(EventEditor, timesRoundTripInWholeSeconds)
{
    struct TCase {
        const char* text;
        std::optional<double> seconds;
    };
    const TCase cases[] = {{"00:02:30", 150}, {" 0:02:30", 150}, {"23:59:59", 86399},
                           {"25:00:00", std::nullopt}, {"00:60:00", std::nullopt}, {"  :  :  ", std::nullopt},
                           {"", std::nullopt}};
    for (const TCase& c : cases) {
        const std::optional<double> days = TFormEventEditor::parseTime(c.text);
        ASSERT_EQ(days.has_value(), c.seconds.has_value()) << c.text;
        if (days) {
            EXPECT_DOUBLE_EQ(*days * 86400.0, *c.seconds) << c.text;
        }
    }
    EXPECT_EQ(TFormEventEditor::formatTime(150 / 86400.0), "00:02:30");
    // 3725.4 s is 3600 + 120 + 5.4, shown to the whole second as 01:02:05.
    EXPECT_EQ(TFormEventEditor::formatTime(3725.4 / 86400.0), "01:02:05");
}

TEST(EventEditor, okReturnsWhatWasEnteredAndRefusesBadTimes)
{
    TScriptedMessages messages;
    TFormEventEditor form;
    form.description = "Dolor";
    form.startTime = 150 / 86400.0;
    form.endTime = 160 / 86400.0;
    // With showReport false, the editor opens with the second radio button (rgViewInReport1)
    // checked.
    form.showReport = false;
    form.setActionVisible(false);
    form.show();
    EXPECT_TRUE(form.findChild<QRadioButton*>("rgViewInReport1")->isChecked());
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(form.startTime, 150 / 86400.0);
    EXPECT_FALSE(form.showReport);

    form.show();
    form.findChild<QRadioButton*>("rgViewInReport0")->setChecked(true);
    form.findChild<QLineEdit*>("edEndTime")->setText("25:00:00");
    // The result is set to Rejected before a refused accept. A refusal then shows as the result
    // staying Rejected, not as the Accepted left over from the first round.
    form.setResult(QDialog::Rejected);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // The refusal goes through the scripted message box and quotes the text that was typed.
    EXPECT_EQ(messages.texts().last(), "'25:00:00' no es una hora válida");

    // An end before the start is refused, not stored as a negative duration.
    form.findChild<QLineEdit*>("edEndTime")->setText("00:02:00");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(messages.texts().last(), "La hora de fin del evento no puede ser anterior a la de inicio");

    // With the end after the start, accept succeeds. The members take the end of 180 s and
    // showReport true, from the rgViewInReport0 button checked earlier.
    form.findChild<QLineEdit*>("edEndTime")->setText("00:03:00");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.showReport);
    EXPECT_DOUBLE_EQ(form.endTime * 86400.0, 180);
}

// reject does not check the cleared end field. No message is shown, and endTime keeps the 100 s it
// held before the dialog was shown.
TEST(EventEditor, cancelClosesWhateverTheFieldsHold)
{
    TScriptedMessages messages;
    TFormEventEditor form;
    form.endTime = 100 / 86400.0;
    form.show();
    form.findChild<QLineEdit*>("edEndTime")->clear();
    form.reject();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(messages.asked().empty());
    EXPECT_DOUBLE_EQ(form.endTime * 86400.0, 100) << "nothing of a cancelled edit is kept";
}
