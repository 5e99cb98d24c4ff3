#include "study/StudyRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(FixedText, storesCutAndTerminatedNeverSplittingACharacter)
{
    struct Case { const char* text; const char* stored; };
    // patientAge is char[10]: at most 9 bytes and a zero.
    const Case cases[] = {
        {"", ""},
        {"Masculino", "Masculino"},            // 9 bytes fit
        {"Masculinos", "Masculino"},           // 10 bytes are cut to 9
        {"Fem\xC3\xA9nino!", "Fem\xC3\xA9nino"},  // é is two bytes; the cut lands after it
        {"12345678\xC3\xB1", "12345678"},      // ñ would straddle byte 9: left out whole
    };
    for (const Case& c : cases) {
        StudySummary s;
        fixedtext::store(s.patientAge, c.text);
        EXPECT_EQ(fixedtext::read(s.patientAge), c.stored) << c.text;
        EXPECT_EQ(s.patientAge[9], '\0') << c.text;
    }
}

TEST(FixedText, readsAFieldFilledToItsWidthWithABound)
{
    StudySummary s;
    std::memcpy(s.patientAge, "0123456789", 10);  // an older file: no zero at all
    std::memcpy(s.patientWeight, "XXXXXXXXXX", 10);
    EXPECT_EQ(fixedtext::read(s.patientAge), "0123456789");
}

// The texts the operator types keep as many characters as the older
// version's fields did with one byte each: accented or not, in Latin-1 or
// not, a character is one.
TEST(FixedText, typedFieldsKeepTheirWidthLessOneInCharacters)
{
    struct Case {
        std::string text;
        std::string stored;
    };
    const std::string a49(49, 'a');
    const std::string accents49 = [] {
        std::string t;
        for (int i = 0; i < 49; ++i) t += "á";
        return t;
    }();
    const std::string euro = "€";
    const std::string smile = "😀";
    std::string euros49;
    for (int i = 0; i < 49; ++i) euros49 += i % 2 ? euro : smile;
    const Case cases[] = {
        {"", ""},
        {a49, a49},
        {a49 + "b", a49},
        {accents49, accents49},
        {accents49 + "ñ", accents49},
        {euros49, euros49},
        {euros49 + euro, euros49},
        {"Fernández de Córdoba y Álvarez de Toledo-Mendizábal Ruiz",
         "Fernández de Córdoba y Álvarez de Toledo-Mendizáb"},
    };
    for (const Case& c : cases) {
        PatientData p;
        fixedtext::store(p.surname, c.text);
        EXPECT_EQ(fixedtext::read(p.surname), c.stored) << c.text;
        EXPECT_EQ(TPackedPatient(p).unpack().surname, p.surname) << c.text;
    }
    StudySummary s;
    fixedtext::store(s.comments, euros49 + euros49 + euro + euro);
    EXPECT_EQ(fixedtext::read(s.comments), euros49 + euros49 + euro);
    EXPECT_EQ(fixedtext::capacity(s.comments), 99u);
    EXPECT_EQ(fixedtext::capacity(PatientData().gender), 9u);
}

TEST(NameValueList, looksUpWithoutCaseAndSkipsLinesWithoutName)
{
    TNameValueList list;
    list.addLine("Trace=255");
    list.addLine("=7");
    list.addLine("no equals sign");
    list.addLine("Paper=16777215");
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.value("trace"), "255");
    list.set("PAPER", "0");
    EXPECT_EQ(list.value("Paper"), "0");
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FALSE(list.contains("grid"));
}

// The database keeps its records packed; every field must come back as it
// was stored: empty, filled to its width, with characters of two bytes, and
// the conclusion with its 1,999 bytes.
TEST(PackedRecords, giveBackTheRecordsTheyWereMadeFrom)
{
    StudySummary empty;
    StudySummary full;
    full.id = 10000;
    full.patientId = 9999;
    full.status = PROCESSED_STUDY;
    int k = 0;
    forEachSummaryText([&](const char*, auto field, bool) {
        fixedtext::store(full.*field, std::string(3000, static_cast<char>('a' + k++ % 26)));
    });
    fixedtext::store(full.protocolType, "TREADMILL");
    StudySummary spanish = full;
    fixedtext::store(spanish.doctorName, "Dra. Núñez");
    fixedtext::store(spanish.comments, "");
    fixedtext::store(spanish.conclusion, "{\\rtf1 Prueba ergom\xC3\xA9trica suficiente.}");
    for (const StudySummary& s : {empty, full, spanish}) {
        EXPECT_TRUE(TPackedSummary(s).unpack() == s) << s.id;
        EXPECT_EQ(TPackedSummary(s).id, s.id);
        EXPECT_EQ(TPackedSummary(s).patientId, s.patientId);
    }
    EXPECT_EQ(fixedtext::read(full.conclusion).size(), 1999u);
    EXPECT_FALSE(TPackedSummary(full) == TPackedSummary(spanish));

    PatientData patient;
    patient.id = 42;
    fixedtext::store(patient.surname, "García Pérez");
    fixedtext::store(patient.phoneNumber, std::string(60, '9'));
    for (const PatientData& p : {PatientData{}, patient}) {
        EXPECT_TRUE(TPackedPatient(p).unpack() == p) << p.id;
        EXPECT_EQ(TPackedPatient(p).id, p.id);
    }
}

}  // namespace
