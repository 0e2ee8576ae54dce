/*
 * Turns small one-value text files into a battery fraction or a serial number. batteryLevel lists
 * the supplies and asks chargeOf about each present battery; chargeOf tries its sources in turn
 * through ratio and readNumber, which rest on readTrimmed. A file that cannot be read or parsed
 * travels up as an empty optional, so the caller falls through to its next source. No state is
 * kept between calls.
 */
#include "app/services/PowerSupply.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace stage2d {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> readTrimmed(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    // base() of the reverse iterator is one past the last non-space character, so only the
    // trailing white space goes.
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

std::optional<double> readNumber(const fs::path& file) {
    const std::optional<std::string> text = readTrimmed(file);
    if (!text || text->empty()) return std::nullopt;
    try {
        size_t used = 0;
        const double value = std::stod(*text, &used);
        // Trailing text makes the number invalid: for "85 %" stod uses 2 of the 4 characters.
        if (used != text->size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<float> ratio(const fs::path& folder, const char* now, const char* full) {
    const std::optional<double> current = readNumber(folder / now);
    const std::optional<double> maximum = readNumber(folder / full);
    // A full value of 0 or less is no divisor. 30 of 40 gives 0.75; the result is not clamped, so
    // a reading above full exceeds 1.
    if (!current || !maximum || *maximum <= 0) return std::nullopt;
    return static_cast<float>(*current / *maximum);
}

std::optional<float> chargeOf(const fs::path& folder) {
    if (auto level = ratio(folder, "energy_now", "energy_full")) return level;
    if (auto level = ratio(folder, "charge_now", "charge_full")) return level;
    if (const std::optional<double> percent = readNumber(folder / "capacity"))
        return static_cast<float>(*percent / 100.0);
    return std::nullopt;
}

}  // namespace

float batteryLevel(const std::string& powerSupplyFolder) {
    std::error_code error;
    std::vector<fs::path> supplies;
    // A missing folder sets `error` and yields no entries, which leaves the level at 1.
    for (const fs::directory_entry& entry : fs::directory_iterator(powerSupplyFolder, error))
        supplies.push_back(entry.path());
    // Directory order is unspecified; sorting makes "the last one wins" repeatable.
    std::sort(supplies.begin(), supplies.end());
    float level = 1.0f;
    for (const fs::path& supply : supplies) {
        if (readTrimmed(supply / "type").value_or("") != "Battery") continue;
        if (readTrimmed(supply / "present").value_or("1") == "0") continue;
        if (const std::optional<float> charge = chargeOf(supply)) level = *charge;
    }
    return level;
}

std::optional<std::string> machineSerialNumber(const std::string& serialFile) {
    std::optional<std::string> serial = readTrimmed(serialFile);
    if (!serial || serial->empty()) return std::nullopt;
    return serial;
}

}  // namespace stage2d
