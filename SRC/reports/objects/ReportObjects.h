#pragma once
// Registers the drawn report objects with the report engine under their
// class names. The program and the tests call it once at start-up, before
// any template is loaded or prepared.
void registerReportObjects();
