/*
 * Defines the application's single database pointer, null until it is assigned.
 */
#include "study/TErgoDatabase.h"

TErgoDatabase* ErgoDatabase = nullptr;
