#pragma once
// A date or time field made of sections (day, month, year; hour, minutes).
// A single click leaves the cursor inside a section that is already full,
// where the toolkit drops every digit typed: only a double click or an arrow
// key, which select the section, let the operator type. Here the first
// character typed into a section after a click, after the field takes the
// focus, or after a move to another section starts that section anew, as
// the birth date field starts the whole date anew; editing keys edit in
// place.
class QDateTimeEdit;

namespace sectiontyping {

// Installed for the life of the field.
void typeOverSections(QDateTimeEdit* edit);

}  // namespace sectiontyping
