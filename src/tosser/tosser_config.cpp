/*
 * Reads the configuration record under a lock and decodes the version and addresses from it.
 * readTosserConfig passes the bytes it got to decodeTosserConfigBytes, which pads them with zeros
 * to a full record, so decodeTosserConfig needs no length checks.
 */
#include "tosser/tosser_config.h"

#include "tosser/tosser_file.h"
#include "util/io.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace arecon {

namespace {

constexpr std::size_t akaTableOffset = 41;
constexpr std::size_t akaEntrySize = 8;

// Put together by value, so the host's byte order does not matter: 0x34, 0x12 gives 0x1234.
std::uint16_t little16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

TosserConfig decodeTosserConfig(std::span<const std::uint8_t, tosserConfigSize> raw) {
    TosserConfig config;
    config.versionMajor = raw[2];
    config.versionMinor = raw[3];
    for (std::size_t i = 0; i < config.akas.size(); ++i) {
        // The last entry, i = 254, ends at 41 + 8 * 255 = 2081, inside the record.
        const std::uint8_t* entry = raw.data() + akaTableOffset + akaEntrySize * i;
        config.akas[i] = {little16(entry), little16(entry + 2), little16(entry + 4), little16(entry + 6)};
    }
    return config;
}

TosserConfig decodeTosserConfigBytes(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, tosserConfigSize> raw{};
    const std::size_t held = std::min(bytes.size(), raw.size());
    std::copy_n(bytes.begin(), held, raw.begin());
    TosserConfig config = decodeTosserConfig(raw);
    // Set after decoding, which leaves the default of a full record.
    config.bytesHeld = held;
    return config;
}

Error readTosserConfig(const std::string& path, TosserConfig& config, FileIdentity* identity) {
    const Result<OpenFile> file = openLockedForReading(path);
    if (!file)
        return file.error();
    if (identity)
        *identity = identityOf(file->fd.get(), file->status);
    std::array<std::uint8_t, tosserConfigSize> raw{};
    std::size_t got = 0;
    if (Error error = readAt(file->fd.get(), raw.data(), raw.size(), 0, got))
        return withPath(std::move(error), path);
    // Only the bytes read are passed on, so that bytesHeld shows a short file.
    config = decodeTosserConfigBytes(std::span<const std::uint8_t>(raw.data(), got));
    return {};
}

}  // namespace arecon
