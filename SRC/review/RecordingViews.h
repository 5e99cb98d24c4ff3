#pragma once
// Registers the study window's views of the recording (ECG strip, beat data,
// full disclosure, averaged beats, classes, arrhythmias) under their names;
// a name already registered keeps its view.
void registerRecordingViews();
