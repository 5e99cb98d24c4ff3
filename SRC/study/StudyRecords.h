#pragma once
// The plain records the database copies by value: a study's index entry, a
// patient, and the rows of the reference tables. Text fields are fixed
// character arrays where the program writes them (dates, numbers) and
// bounded texts, counted in characters, where the operator types them (see
// platform/base/FixedText.h for how both are filled and read).
#include "platform/base/FixedText.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum TStudyStatus : int32_t {
    NEW_STUDY = 0,        // created, nothing recorded
    ACQUIRED_STUDY = 1,   // recording present
    PROCESSED_STUDY = 2,  // recorded and processed
};

struct StudySummary {
    int32_t id = 0;
    int32_t patientId = 0;
    int32_t status = NEW_STUDY;
    char studyDateTime[16] = {};
    char recordingDateTime[16] = {};
    char ECGSampleFormat[50] = {};
    char ECGSamplingRate[10] = {};
    char ECGChannels[10] = {};
    char ECGResolution[10] = {};
    char ECGGainMin[10] = {};
    char ECGGainMax[10] = {};
    char patientAge[10] = {};
    char patientWeight[10] = {};
    char patientHeight[10] = {};
    char patientTrainingZoneMax[10] = {};
    char patientTrainingZoneSubMax[10] = {};
    fixedtext::TBoundedText<50> institutionName;
    fixedtext::TBoundedText<50> doctorName;
    fixedtext::TBoundedText<50> referringDoctorName;
    fixedtext::TBoundedText<100> treatment;
    fixedtext::TBoundedText<100> indication;
    fixedtext::TBoundedText<100> comments;
    fixedtext::TBoundedText<2000> conclusion;
    char protocolType[20] = {};

    bool operator==(const StudySummary&) const = default;
};

struct PatientData {
    int32_t id = 0;
    fixedtext::TBoundedText<50> name;
    fixedtext::TBoundedText<50> surname;
    fixedtext::TBoundedText<10> gender;
    char birthDate[16] = {};
    fixedtext::TBoundedText<50> personID;
    fixedtext::TBoundedText<50> hospitalID;
    fixedtext::TBoundedText<50> socialSecurity;
    fixedtext::TBoundedText<50> address;
    fixedtext::TBoundedText<50> city;
    fixedtext::TBoundedText<50> state;
    fixedtext::TBoundedText<50> phoneNumber;

    bool operator==(const PatientData&) const = default;
};

// Visits every text field of a summary with its element name in the files
// and whether it is written trimmed; the protocol type, an attribute in the
// files, is not among them.
template <typename Visit>
void forEachSummaryText(Visit visit)
{
    visit("studyDateTime", &StudySummary::studyDateTime, false);
    visit("recordingDateTime", &StudySummary::recordingDateTime, false);
    visit("ECGSampleFormat", &StudySummary::ECGSampleFormat, false);
    visit("ECGSamplingRate", &StudySummary::ECGSamplingRate, false);
    visit("ECGChannels", &StudySummary::ECGChannels, false);
    visit("ECGResolution", &StudySummary::ECGResolution, false);
    visit("ECGGainMin", &StudySummary::ECGGainMin, false);
    visit("ECGGainMax", &StudySummary::ECGGainMax, false);
    visit("patientAge", &StudySummary::patientAge, true);
    visit("patientWeight", &StudySummary::patientWeight, true);
    visit("patientHeight", &StudySummary::patientHeight, true);
    visit("patientTrainingZoneMax", &StudySummary::patientTrainingZoneMax, true);
    visit("patientTrainingZoneSubMax", &StudySummary::patientTrainingZoneSubMax, true);
    visit("institutionName", &StudySummary::institutionName, true);
    visit("doctorName", &StudySummary::doctorName, true);
    visit("referringDoctorName", &StudySummary::referringDoctorName, true);
    visit("treatment", &StudySummary::treatment, true);
    visit("indication", &StudySummary::indication, true);
    visit("comments", &StudySummary::comments, true);
    visit("conclusion", &StudySummary::conclusion, true);
}

template <typename Visit>
void forEachPatientText(Visit visit)
{
    visit("name", &PatientData::name);
    visit("surname", &PatientData::surname);
    visit("gender", &PatientData::gender);
    visit("birthDate", &PatientData::birthDate);
    visit("personID", &PatientData::personID);
    visit("hospitalID", &PatientData::hospitalID);
    visit("socialSecurity", &PatientData::socialSecurity);
    visit("address", &PatientData::address);
    visit("city", &PatientData::city);
    visit("state", &PatientData::state);
    visit("phoneNumber", &PatientData::phoneNumber);
}

// Every summary and patient of the folder stays loaded for the life of the
// program: ten thousand of each on a busy workstation, most of their
// fixed-width fields short or empty. Packed, a record keeps its numbers and
// its texts end to end, a fraction of the memory; unpacked it is the record
// again, with zeros after each text's end. A change of a folder of tens of
// thousands of studies writes the index file from the packed texts, each
// entry's bytes made straight from them: no tree of every entry, and
// nothing more kept per entry (bytes kept for each would double the
// memory of a start and the work of reading the index).
class TPackedSummary {
public:
    explicit TPackedSummary(const StudySummary& s);
    StudySummary unpack() const;
    bool operator==(const TPackedSummary&) const = default;
    int32_t status() const { return status_; }
    // Appends the `study` element as STUDIES holds it.
    void appendElement(std::string& out) const;

    // The entry's numbers, which its element is written with.
    int32_t id = 0;
    int32_t patientId = 0;

private:
    int32_t status_ = NEW_STUDY;
    std::string texts_;
};

class TPackedPatient {
public:
    explicit TPackedPatient(const PatientData& p);
    PatientData unpack() const;
    bool operator==(const TPackedPatient&) const = default;
    // Appends the `patient` element as PATIENTS holds it.
    void appendElement(std::string& out) const;

    // The record's number, which its element is written with.
    int32_t id = 0;

private:
    std::string texts_;
};

struct RiskFactorData {
    std::string name;
    int32_t state = -1;  // -1 not stated, 0 present, 1 absent
    std::string comment;
};

// name=value entries with names compared without regard to case; a line
// without a name part is neither read nor written.
class TNameValueList {
public:
    // Adds "name=value" text; lines without '=' or with an empty name are skipped.
    void addLine(const std::string& line);
    void set(const std::string& name, const std::string& value);
    void remove(const std::string& name);
    // The value of the first entry of that name; empty when absent.
    std::string value(const std::string& name) const;
    bool contains(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

struct EcgColorData {
    std::string name;
    TNameValueList colorBase;
    TNameValueList colorClass;
    TNameValueList colorPoint;
    bool selected = false;
};

struct HeadingData {
    std::string name;
    std::string department;
    std::string logo;
    std::string sign;
    std::string printSign;
    std::string data0;
    std::string data1;
    std::string selected = "false";
};

constexpr int kAcqLeads = 13;

struct AcqTemplateData {
    std::string name;
    std::array<bool, kAcqLeads> clearLead{};
    std::array<bool, kAcqLeads> showLead1{};
    std::array<bool, kAcqLeads> showLead2{};
    bool useMonitor2 = false;
    bool selected = false;
};
