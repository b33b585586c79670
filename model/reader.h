// The MD2 reader: reads one model file into a Model and prepares it. The file is checked before
// anything is allocated (model/validate.h) and refused, with a reason, when it does not hold
// what its header promises. The caller owns the Model and its arrays; the viewer keeps them for
// the whole run, tools and tests release them with FreeModel.
//
// On refusal the file is closed, nothing is left allocated, and the record holds the file's 17
// header values when all 68 bytes of the header could be read (otherwise it is untouched); its
// arrays are as they were before the call. On success every array is replaced by the file's
// (null for a section with no records), without freeing what the record held before.
#pragma once

#include <cstdint>

#include "model/model.h"
#include "model/prepare.h"
#include "model/validate.h"

// What a load found out, for tools that print why a file was refused or what they should know
// about it. The text fields are fixed-size and NUL-terminated.
struct ModelReport {
    ModelRefusal refusal;            // none when the file loaded
    char reason[kModelReasonSize];   // empty when the file loaded
    int64_t fileSize;                // -1 when the file could not be opened or measured
    int32_t headerRead;              // 1 when all 68 header bytes were read into the record
    CommandListCheck commandList;    // what became of the file's command list (when loaded)
    int32_t prepared;                // 1 when `preparation` holds what PrepareModel measured
    ModelPreparation preparation;
};

// Reads and prepares the model; 1 when loaded, 0 when refused.
int LoadModel(const char* path, Model* model);

// LoadModel, telling why a file was refused and what became of its command list. report may be
// null.
int LoadModelWithReport(const char* path, Model* model, ModelReport* report);

// The reading alone: the positions stay as decoded from the file and every normal is
// (0, 0, 0). report may be null.
int ReadModel(const char* path, Model* model, ModelReport* report);

// Frees every array of a model that LoadModel or ReadModel filled, and zeroes the record. The
// frames are released by header.frameTotal, so the header must still be the one the arrays were
// read with (a refused load overwrites it).
void FreeModel(Model* model);
