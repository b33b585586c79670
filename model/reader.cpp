// Reading an MD2 file: the header, then the sections in the order skins, texture coordinates,
// triangles, frames, command list, each reached by an absolute seek; the frames are read one
// after another through a buffer of one frame record. Everything is read into a model of the
// reader's own and handed over only when the whole file has passed, so a refused file leaks
// nothing and leaves the caller's arrays alone.
#include "model/reader.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Refuse(ModelReport* report, ModelRefusal refusal, const char* format, ...) {
    report->refusal = refusal;
    va_list args;
    va_start(args, format);
    std::vsnprintf(report->reason, sizeof report->reason, format, args);
    va_end(args);
}

int SeekTo(FILE* file, int64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return fseeko(file, off_t(offset), SEEK_SET) == 0;
#endif
}

int64_t FileLength(FILE* file) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    const int64_t length = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const int64_t length = int64_t(ftello(file));
#endif
    if (!SeekTo(file, 0)) return -1;
    return length;
}

// Allocates and reads the records of one section; an empty section yields null. The section
// has been checked to lie within the file.
int ReadSection(FILE* file, const ModelSection& section, void** records, ModelReport* report) {
    *records = nullptr;
    if (section.empty) return 1;
    const size_t count = size_t(section.count);
    const size_t size = size_t(section.recordSize);
    if (!SeekTo(file, section.offset)) {
        Refuse(report, ModelRefusal::readFailed, "%s section: cannot seek to byte %lld",
               section.name, (long long)section.offset);
        return 0;
    }
    *records = std::malloc(count * size);
    if (!*records) {
        Refuse(report, ModelRefusal::outOfMemory, "%s section: out of memory for %lld bytes",
               section.name, (long long)(section.count * section.recordSize));
        return 0;
    }
    if (std::fread(*records, size, count, file) != count) {
        Refuse(report, ModelRefusal::readFailed,
               "%s section: the file ended or failed while reading bytes %lld to %lld",
               section.name, (long long)section.begin, (long long)section.end);
        return 0;
    }
    return 1;
}

// Byte k of a packed vertex times the frame's scale plus its translation, in double precision,
// rounded to float when stored. The fourth byte (a normal index) is not used.
void DecodeFrame(const uint8_t* record, int32_t vertexCount, ModelFrame* frame) {
    float scale[3];
    float translation[3];
    std::memcpy(scale, record, sizeof scale);
    std::memcpy(translation, record + 12, sizeof translation);
    const char* name = reinterpret_cast<const char*>(record + kFrameNameOffset);
    std::memcpy(frame->name, name, std::strlen(name) + 1);  // the NUL lies within 16 bytes
    for (int32_t k = 0; k < vertexCount; ++k) {
        const uint8_t* packed = record + kFrameHeadSize + 4 * k;
        ModelVertex& v = frame->vertices[k];
        v.position.x = float(double(packed[0]) * double(scale[0]) + double(translation[0]));
        v.position.y = float(double(packed[1]) * double(scale[1]) + double(translation[1]));
        v.position.z = float(double(packed[2]) * double(scale[2]) + double(translation[2]));
        v.normal = Vec3{0, 0, 0};
    }
}

int ReadFrames(FILE* file, const ModelSection& section, Model* read, ModelReport* report) {
    const ModelHeader& h = read->header;
    if (section.empty) return 1;
    if (!SeekTo(file, section.offset)) {
        Refuse(report, ModelRefusal::readFailed, "frames section: cannot seek to byte %lld",
               (long long)section.offset);
        return 0;
    }
    read->frames = static_cast<ModelFrame*>(std::calloc(size_t(h.frameTotal), sizeof(ModelFrame)));
    uint8_t* record = static_cast<uint8_t*>(std::malloc(size_t(h.frameSize)));
    int ok = read->frames && record;
    if (!ok) {
        Refuse(report, ModelRefusal::outOfMemory, "frames section: out of memory for %d frames",
               h.frameTotal);
    }
    const size_t verticesSize = size_t(h.vertexCount) * sizeof(ModelVertex);
    for (int32_t i = 0; ok && i < h.frameTotal; ++i) {
        const int64_t recordOffset = section.offset + int64_t(i) * h.frameSize;
        if (std::fread(record, 1, size_t(h.frameSize), file) != size_t(h.frameSize)) {
            Refuse(report, ModelRefusal::readFailed,
                   "frame %d (record at byte %lld): the file ended or failed while reading it", i,
                   (long long)recordOffset);
            ok = 0;
        } else if (CheckFrameName(record + kFrameNameOffset, i, recordOffset, report->reason) !=
                   ModelRefusal::none) {
            report->refusal = ModelRefusal::unterminatedFrameName;
            ok = 0;
        } else if (verticesSize > 0 && !(read->frames[i].vertices = static_cast<ModelVertex*>(
                                             std::malloc(verticesSize)))) {
            Refuse(report, ModelRefusal::outOfMemory, "frame %d: out of memory for %d vertices",
                   i, h.vertexCount);
            ok = 0;
        } else {
            DecodeFrame(record, h.vertexCount, &read->frames[i]);
        }
    }
    std::free(record);
    return ok;
}

// The command list is read whole; one that does not walk cleanly, or holds no strip or fan, is
// not kept, and the model is drawn from its triangles instead.
int ReadCommands(FILE* file, const ModelSection& section, Model* read, ModelReport* report) {
    void* words = nullptr;
    if (!ReadSection(file, section, &words, report)) {
        std::free(words);
        return 0;
    }
    read->commands = static_cast<int32_t*>(words);
    report->commandList = CheckCommandList(read->commands, read->header.commandCount,
                                           read->header.vertexCount, section.offset);
    if (report->commandList.state != CommandListState::kept) {
        std::free(read->commands);
        read->commands = nullptr;
    }
    return 1;
}

int ReadTyped(FILE* file, const ModelSection& section, void** records, ModelReport* report) {
    if (ReadSection(file, section, records, report)) return 1;
    std::free(*records);
    *records = nullptr;
    return 0;
}

// Reads every section of a file whose header has passed into `read`; on failure what was read
// so far stays in `read` for the caller to free.
int ReadSections(FILE* file, int64_t fileSize, Model* read, ModelReport* report) {
    const ModelHeader& h = read->header;
    ModelSection sections[kModelSectionCount];
    DescribeSections(h, fileSize, sections);
    void* records = nullptr;

    if (!ReadTyped(file, sections[0], &records, report)) return 0;
    read->skins = static_cast<SkinName*>(records);
    if (!ReadTyped(file, sections[1], &records, report)) return 0;
    read->texCoords = static_cast<TexCoord*>(records);
    if (!ReadTyped(file, sections[2], &records, report)) return 0;
    read->triangles = static_cast<Triangle*>(records);
    report->refusal = CheckTriangles(read->triangles, h.triangleCount, h.vertexCount,
                                     sections[2].offset, report->reason);
    if (report->refusal != ModelRefusal::none) return 0;
    if (!ReadFrames(file, sections[3], read, report)) return 0;
    return ReadCommands(file, sections[4], read, report);
}

int ReadOpenFile(FILE* file, Model* model, ModelReport* report) {
    report->fileSize = FileLength(file);
    if (report->fileSize < 0) {
        Refuse(report, ModelRefusal::readFailed, "cannot find the length of the file");
        return 0;
    }
    ModelHeader header;
    if (report->fileSize < kModelHeaderSize ||
        std::fread(&header, 1, sizeof header, file) != sizeof header) {
        Refuse(report, ModelRefusal::shortHeader,
               "the file has %lld bytes, fewer than the 68-byte header",
               (long long)report->fileSize);
        return 0;
    }
    model->header = header;
    report->headerRead = 1;
    report->refusal = CheckHeader(header, report->fileSize, report->reason);
    if (report->refusal != ModelRefusal::none) return 0;

    Model read{};
    read.header = header;
    if (!ReadSections(file, report->fileSize, &read, report)) {
        FreeModel(&read);
        return 0;
    }
    model->skins = read.skins;
    model->texCoords = read.texCoords;
    model->triangles = read.triangles;
    model->frames = read.frames;
    model->commands = read.commands;
    return 1;
}

}  // namespace

int ReadModel(const char* path, Model* model, ModelReport* report) {
    ModelReport local;
    if (!report) report = &local;
    *report = ModelReport{};
    report->fileSize = -1;
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        Refuse(report, ModelRefusal::cannotOpen, "cannot open the file (%s)",
               std::strerror(errno));
        return 0;
    }
    const int loaded = ReadOpenFile(file, model, report);
    std::fclose(file);
    return loaded;
}

int LoadModelWithReport(const char* path, Model* model, ModelReport* report) {
    ModelReport local;
    if (!report) report = &local;
    if (!ReadModel(path, model, report)) return 0;
    PrepareModelMeasured(model, &report->preparation);
    report->prepared = 1;
    return 1;
}

int LoadModel(const char* path, Model* model) { return LoadModelWithReport(path, model, nullptr); }

void FreeModel(Model* model) {
    if (model->frames) {
        for (int32_t f = 0; f < model->header.frameTotal; ++f) std::free(model->frames[f].vertices);
    }
    std::free(model->skins);
    std::free(model->texCoords);
    std::free(model->triangles);
    std::free(model->frames);
    std::free(model->commands);
    *model = Model{};
}
