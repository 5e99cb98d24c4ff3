#pragma once
// The study's own files as XML: the `study` and `patient` elements of the
// index files, the .study file, and the `ergoFile` header text at the start
// of every recording.
#include "study/StudyRecords.h"

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TAtomicFile;
class TErgoResultSet;
class TErgoStudy;

namespace studyfiles {

constexpr int kEcgHeaderSize = 4096;

// Leading and trailing blanks and control characters removed.
std::string trimmed(std::string_view text);

// A text of a file longer than the field of the record it is read into:
// the field's element name and how many characters the field keeps of it.
struct TCutText {
    std::string element;
    size_t kept = 0;
};

void writeStudyElement(pugi::xml_node element, const StudySummary& summary);
// Fills every field of out from the element (absent texts read as empty).
// An `id` attribute that is not a decimal integer throws EAppError. Each
// text cut to its field is added to cut when one is given (the conclusion,
// which the study file keeps whole, is not).
void readStudyElement(pugi::xml_node element, StudySummary& out, std::vector<TCutText>* cut = nullptr);
void writePatientElement(pugi::xml_node element, const PatientData& patient);
void readPatientElement(pugi::xml_node element, PatientData& out, std::vector<TCutText>* cut = nullptr);
// The bytes of a summary's `study` element in STUDIES (its protocol's type
// with it) and of a record's `patient` element in PATIENTS, as the index
// files hold them.
std::string studyIndexElementText(const StudySummary& summary);
std::string patientElementText(const PatientData& patient);
// The same bytes appended to out without a document, from the texts as a
// packed record keeps them (in forEachSummaryText's order and then the
// protocol's type, or forEachPatientText's; each ended by a zero), for the
// texts TXmlDocument::writeLatin1Text takes; false with out as it was for an
// entry with another, which the functions above write.
bool appendStudyIndexElementBytes(std::string& out, int32_t id, int32_t patientId, int32_t status,
                                  std::string_view texts);
bool appendPatientElementBytes(std::string& out, int32_t id, std::string_view texts);

// Writes the .study file from the summary and, when a study is given, its
// protocol, risk factors and results. The conclusion is taken whole from
// the study (the summary's field holds only an index copy of it).
void writeStudyFile(const std::string& path, const StudySummary& summary, TErgoStudy* study);
// writeStudyFile's two halves, for a study file put in place together
// with other files: its bytes written and synced beside it, then put in
// place. Both throw as writeStudyFile.
std::unique_ptr<TAtomicFile> prepareStudyFile(const std::string& path, const StudySummary& summary, TErgoStudy* study);
void placeStudyFile(TAtomicFile& file, const std::string& path);
// False when the file is not well-formed XML or not a study file (its root
// element is not ergoStudy); other failures throw.
bool readStudySummary(const std::string& path, StudySummary& out, std::vector<TCutText>* cut = nullptr);
// readStudySummary and checkStudyValues in one reading of the file:
// the summary, refused as checkStudyValues refuses it; false when
// readStudySummary is. A file that would not open or read throws
// EOpenError with the system's cause.
bool readCheckedStudySummary(const std::string& path, StudySummary& out);
// Reads the protocol, risk factors, results and whole conclusion into the
// study, and the study's own record into own when given (each text the
// file lacks left as given); false, reading nothing, when readStudySummary
// is, and for a file that holds a value no study has (checkStudyValues):
// the file is damaged.
// With judgedResults, the file's results are neither read nor judged: the
// study takes that set, read and judged once already from the results the
// file was written with (a study coming into the folder, written from its
// reading of the operator's file).
bool readStudyContents(const std::string& path, TErgoStudy& study, StudySummary* own = nullptr,
                       std::unique_ptr<TErgoResultSet> judgedResults = nullptr);
// How many times this thread has read a study file's results
// (readStudyContents): a road's figure, counted rather than timed.
unsigned long resultReadings();
// The patient record of a recording's header; false when the header text
// does not parse or holds no patient.
bool readPatientFromEcgHeader(const std::string& path, PatientData& out, std::vector<TCutText>* cut = nullptr);
// The same from the recording's first bytes (its header area or more).
bool readPatientFromHeaderText(std::string_view headerBytes, PatientData& out, std::vector<TCutText>* cut = nullptr);
// The recording's header area as its file holds it (less when the file is
// shorter); false for a file that is not a regular one (a pipe, a device).
// A file that would not open or read throws EOpenError or EReadError with
// the system's cause.
bool readEcgHeaderBytes(const std::string& path, std::string& bytes);
// Headers the last version wrote hold a patient's texts cut to what their
// area took (25 of 49 Greek letters): each text of fromHeader that the
// listed record of the same patient continues is taken whole from it.
// Whatever else the header says stays as the header says it.
void keepWholeTexts(PatientData& fromHeader, const PatientData& listed);
// Gives the header of a recording brought in under a new number that
// number, for the study and its patient, as the first save of the study
// does when it rewrites the header whole: the patient index rebuilt from
// the recordings finds the study's patient under it even when that save
// never came. A header that does not parse, or would no longer fit its
// area, is left as it is. Throws EAppError (EDiskFullError) when the
// header cannot be written.
void renumberEcgHeader(const std::string& path, int studyId, int patientId);
// The header text of a recording as its file holds it: the header area up
// to its first zero byte; false when the file cannot be read, errno then
// the system's cause (0 for a file that is not a regular file).
bool readEcgHeaderText(const std::string& path, std::string& text);

// What the import list shows of a recording: the patient's name, a blank and
// surname (either may be missing) and the 14 digits of "recordingDateTime"
// (empty when absent); and what the header says of the study and of the
// recording's format (empty when absent). False when the file cannot be
// read, its header does not parse or its root is not "ergoFile".
struct TEcgHeaderListing {
    std::string patient;
    std::string recordingDateTime;
    std::string studyDateTime;
    std::string studyID;
    std::string channels;
    std::string samplingRate;
};
bool readEcgHeaderListing(const std::string& path, TEcgHeaderListing& out);
// The same from the recording's first bytes (its header area or less).
bool parseEcgHeaderListing(std::string_view headerBytes, TEcgHeaderListing& out);

// Empty (or blank), or the 14 digits of a real date and time from the year
// 1900 on: the dates a study file or a list of studies may hold.
bool validDateTime(std::string_view text);

// Refuses (EAppError naming the value) the root element of a study file,
// read from path, that holds a value no study has: a status that is none of
// the three, a date and time that is neither empty nor a real one, a stage
// of negative, endless or not-a-number duration or parameters.
void checkStudyValues(pugi::xml_node root, const std::string& path);

// The header text for the study's recording (the study's signal must be
// open). Demographics the study lacks are added empty. Values are shortened
// when needed so that the text and its zero always fit the header area.
std::string buildEcgHeader(TErgoStudy& study);

// The header text put back over a recording when the save that rewrote it
// could not write the study file: the previous text, which the study's
// other files still match, given the recording's date when it had none (the
// samples reach the recording whatever becomes of the study file, and their
// date goes with them). Empty when the previous text does not parse: a
// header that told nothing is not put back over one that does.
std::string headerToPutBack(std::string_view previous, std::string_view recordingDateTime);

// The conclusion is rich text; the index keeps a copy in a fixed field. A
// text too long for it is cut at a token boundary and its open groups are
// closed, so the copy still parses as rich text.
std::string cutRichText(std::string_view text, size_t maxBytes);

}  // namespace studyfiles
