// The MD2 reader: reads one model file into a Model and prepares it. The file is checked before
// anything is allocated (model/validate.h) and refused, with a reason, when it does not hold
// what its header promises. The caller owns the Model and its arrays; the viewer keeps them for
// the whole run, tools and tests release them with FreeModel.
//
// The bytes come from a path, an open stream or a block of memory; every entry reads the same
// way and gives the same result and reason for the same bytes. A path is opened without
// blocking and must name a regular file ("is a folder", "is not a regular file" otherwise), so
// a FIFO or a device never stalls the caller.
//
// On refusal nothing is left allocated, and the record holds the file's 17 header values when
// all 68 bytes of the header could be read (otherwise it is untouched); its arrays are as they
// were before the call. On success every array is replaced by the file's (null for a section
// with no records), without freeing what the record held before. Everything is read into a
// record of the reader's own and handed over only when the whole file has passed.
//
// Loading into a record that already holds a model: use ReloadModel (or load into a zeroed
// Model of your own and hand it over with ReplaceModel). LoadModel into such a record leaves, on
// refusal, the refused file's header beside the previous file's arrays, and FreeModel or the
// drawing would then walk the arrays by the wrong counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// The same from an open stream, read from its start with absolute seeks (it must be seekable;
// the file's length is where SEEK_END lands). The stream stays open and belongs to the caller.
int LoadModelFromStream(FILE* file, Model* model, ModelReport* report);

// The same from `size` bytes in memory, which are only read. bytes may be null when size is 0.
int LoadModelFromMemory(const unsigned char* bytes, size_t size, Model* model,
                        ModelReport* report);

// The reading alone: the positions stay as decoded from the file and every normal is
// (0, 0, 0). report may be null.
int ReadModel(const char* path, Model* model, ModelReport* report);
int ReadModelFromMemory(const unsigned char* bytes, size_t size, Model* model,
                        ModelReport* report);

// Loading again into a record that may already hold a model (the viewer opening another file):
// the file is loaded into a record of its own; only when it loads is the current model freed
// and the new one moved into *current. On refusal *current is left exactly as it was, header
// included. *current must be zeroed or hold a model that a load filled. report may be null.
int ReloadModel(const char* path, Model* current, ModelReport* report);

// Frees *current and moves *loaded into it; *loaded is left zeroed. For callers that load into
// a record of their own first (from memory, say) and hand it over on success.
void ReplaceModel(Model* current, Model* loaded);

// Frees every array of a model that LoadModel or ReadModel filled, and zeroes the record. The
// frames are released by header.frameTotal, so the header must still be the one the arrays were
// read with (a refused LoadModel overwrites it; ReloadModel never does).
void FreeModel(Model* model);
