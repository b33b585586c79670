// Writing a glTF document to disk: .glb (a 12-byte header, a JSON chunk padded with spaces, a
// binary chunk) or .gltf (the JSON with the buffer as a base64 data URI). Everything goes to
// "OUT.partial" first, and only a complete, closed file is renamed to OUT.
#include <cstdio>
#include <cstring>

#include "tools/md2gltf/gltf_export.h"

namespace {

void PutWord(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

bool WriteAll(std::FILE* file, const void* bytes, size_t size) {
    return size == 0 || std::fwrite(bytes, 1, size, file) == size;
}

bool WriteGlbBody(std::FILE* file, const GltfDocument& document) {
    const size_t jsonPadded = (document.json.size() + 3) / 4 * 4;
    const size_t binPadded = (document.buffer.size() + 3) / 4 * 4;
    const size_t total = 12 + 8 + jsonPadded + 8 + binPadded;
    unsigned char header[20];
    PutWord(header, 0x46546C67u);  // "glTF"
    PutWord(header + 4, 2);
    PutWord(header + 8, uint32_t(total));
    PutWord(header + 12, uint32_t(jsonPadded));
    PutWord(header + 16, 0x4E4F534Au);  // "JSON"
    const char spaces[4] = {' ', ' ', ' ', ' '};
    unsigned char binHeader[8];
    PutWord(binHeader, uint32_t(binPadded));
    PutWord(binHeader + 4, 0x004E4942u);  // "BIN\0"
    const unsigned char zeros[4] = {0, 0, 0, 0};
    return WriteAll(file, header, sizeof header) &&
           WriteAll(file, document.json.data(), document.json.size()) &&
           WriteAll(file, spaces, jsonPadded - document.json.size()) &&
           WriteAll(file, binHeader, sizeof binHeader) &&
           WriteAll(file, document.buffer.data(), document.buffer.size()) &&
           WriteAll(file, zeros, binPadded - document.buffer.size());
}

// Base64 in pieces of 3 x 4096 bytes, so no copy of the whole buffer is made.
bool WriteBase64(std::FILE* file, const std::vector<uint8_t>& bytes) {
    static const char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    char text[4 * 4096];
    size_t i = 0;
    while (i < bytes.size()) {
        size_t used = 0;
        for (; i < bytes.size() && used < sizeof text; i += 3) {
            const size_t left = bytes.size() - i;
            const uint32_t group = uint32_t(bytes[i]) << 16 |
                                   (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0) |
                                   (left > 2 ? uint32_t(bytes[i + 2]) : 0);
            text[used++] = digits[(group >> 18) & 63];
            text[used++] = digits[(group >> 12) & 63];
            text[used++] = left > 1 ? digits[(group >> 6) & 63] : '=';
            text[used++] = left > 2 ? digits[group & 63] : '=';
        }
        if (!WriteAll(file, text, used)) return false;
    }
    return true;
}

bool WriteGltfBody(std::FILE* file, const GltfDocument& document) {
    static const char uri[] = "\"uri\":\"data:application/octet-stream;base64,";
    const char* json = document.json.data();
    const size_t at = document.bufferEntryAt;
    return WriteAll(file, json, at) && WriteAll(file, uri, sizeof uri - 1) &&
           WriteBase64(file, document.buffer) && WriteAll(file, "\",", 2) &&
           WriteAll(file, json + at, document.json.size() - at);
}

// Replaces path with the finished temporary file. Windows' rename does not replace a file, so
// the old output is removed first there.
bool MoveInto(const std::string& temporary, const std::string& path) {
#if defined(_WIN32)
    std::remove(path.c_str());
#endif
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int WriteThroughTemporary(const GltfDocument& document, const std::string& path,
                          bool (*writeBody)(std::FILE*, const GltfDocument&),
                          const char** reason) {
    const std::string temporary = path + ".partial";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        *reason = "cannot create the output file";
        return 0;
    }
    const bool written = writeBody(file, document);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(temporary.c_str());
        *reason = "cannot write the output file (disk full?)";
        return 0;
    }
    if (!MoveInto(temporary, path)) {
        std::remove(temporary.c_str());
        *reason = "cannot rename the finished file to the output name";
        return 0;
    }
    return 1;
}

}  // namespace

int WriteGlb(const GltfDocument& document, const std::string& path, const char** reason) {
    return WriteThroughTemporary(document, path, WriteGlbBody, reason);
}

int WriteGltf(const GltfDocument& document, const std::string& path, const char** reason) {
    return WriteThroughTemporary(document, path, WriteGltfBody, reason);
}
