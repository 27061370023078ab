/*
 * Reads a PNG back by running ImageMagick's identify and convert through the shell with popen. It
 * parses their text and raw sample output into the struct's size, depth, channel model and pixel
 * vectors.
 */
#include "PngReadBack.h"

#include <cstdio>
#include <sys/wait.h>

namespace {

// Single-quotes the text for the shell, turning each embedded quote into '\'' (close, escaped
// quote, reopen). Paths with spaces or quotes then stay one word.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool Capture(const std::string& command, std::string& out) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    // The pipe is read to its end before pclose. Success needs a normal exit with status 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool PngReadBack::Text(const std::string& path, const std::string& key, std::string& text) {
    std::string out;
    // Stderr is discarded. Empty output means the file has no such chunk.
    if (!Capture("identify -format " + Quoted("%[" + key + "]") + " " + Quoted(path) +
                     " 2>/dev/null",
                 out) ||
        out.empty())
        return false;
    text = out;
    return true;
}

bool PngReadBack::Read(const std::string& path) {
    std::string info;
    if (!Capture("identify -format '%w %h %z %[channels]' " + Quoted(path), info))
        return false;
    char name[32] = {0};
    // The output needs all four fields: width, height, depth and a channel name of at most 31
    // characters.
    if (std::sscanf(info.c_str(), "%d %d %d %31s", &width, &height, &depth, name) != 4)
        return false;
    channels = name;
    std::string samples;
    // Any model other than gray is read as 8-bit RGB.
    if (channels != "gray") {
        if (!Capture("convert " + Quoted(path) + " -depth 8 rgb:-", samples))
            return false;
        // Worked example: a 4 x 2 colour image must give 24 bytes.
        if (samples.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
            return false;
        rgb8.assign(samples.begin(), samples.end());
        return true;
    }
    // ImageMagick writes 16-bit raw samples in the order -endian asks for.
    const std::string format = depth == 16 ? " -depth 16 -endian LSB gray:-" : " -depth 8 gray:-";
    if (!Capture("convert " + Quoted(path) + format, samples))
        return false;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (depth == 16) {
        if (samples.size() != pixels * 2)
            return false;
        grey16.resize(pixels);
        for (size_t i = 0; i < pixels; ++i)
            grey16[i] = static_cast<uint16_t>(static_cast<uint8_t>(samples[2 * i]) |
                                              static_cast<uint8_t>(samples[2 * i + 1]) << 8);
    } else {
        if (samples.size() != pixels)
            return false;
        grey8.assign(samples.begin(), samples.end());
    }
    return true;
}
