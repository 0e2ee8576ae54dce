// Every asset name a manifest can hold is fetched from the URL that names
// exactly that file: characters a URL path gives a meaning to ("#" starts a
// fragment, "?" a query, "%" an escape) or cannot carry (a space) are part of
// the name. Beside several names the server also holds the file that the name
// written into the URL as it is would reach, so a URL that loses or decodes a
// character installs the wrong bytes rather than failing.

#include "UpdateHarness.h"
#include "network/AssetsManagerEx.h"
#include "network/Manifest.h"

#include <string>
#include <vector>

namespace stage2d::extension::test {
namespace {

struct NameCase {
    std::string name;
    // What the server holds where the name, written as is, would lead ("" for none).
    std::string decoy;
};

const std::vector<NameCase>& nameCases() {
    static const std::vector<NameCase> cases = {
        {"res/hash#1.txt", "res/hash"},
        {"res/q?x.txt", "res/q"},
        {"res/pct%41.txt", "res/pctA.txt"},
        {"res/%2E%2E/up.txt", "up.txt"},
        {"res/%2Fslash.txt", "res/slash.txt"},
        {"res/plus+sign.txt", ""},
        {"res/with space.txt", ""},
        {"res/sub delims!$&'()*,;=.txt", ""},
        {"res/gen delims:@[].txt", ""},
        {"res/others\"<>^`{|}.txt", ""},
        {"res/tab\tand\x7f.txt", ""},
        {"res/\xc3\xbcnic\xc3\xb6"
         "de.txt",
         ""},
        {"plain-name_1.0~x.txt", ""},
    };
    return cases;
}

std::string bytesOf(const std::string& name) { return "the bytes of " + name; }

// The name as a JSON string's text.
std::string jsonText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

class AssetUrls : public UpdateHarness {
protected:
    // Serves every name's own bytes and every decoy below /files/pkg/, and
    // returns the "assets" members listing every name (in state `state` when
    // not negative).
    std::string serveEveryName(int state = -1) {
        std::string assets;
        for (const auto& [name, decoy] : nameCases()) {
            serverRoot.write("pkg/" + name, bytesOf(name));
            if (!decoy.empty()) {
                serverRoot.write("pkg/" + decoy, "decoy");
            }
            assets += std::string(assets.empty() ? "" : ", ") + "\"" + jsonText(name) + "\": {\"md5\": \"1\"" +
                      (state >= 0 ? ", \"downloadState\": " + std::to_string(state) : "") + "}";
        }
        return assets;
    }
};

TEST_F(AssetUrls, AnUpdateInstallsEachNamesOwnFile) {
    const std::string assets = serveEveryName();
    serverRoot.write("project.manifest", manifestText("1.1", "pkg", assets));
    const std::string manifest = app.write("project.manifest", manifestText("1.0", "pkg", ""));
    const std::string storage = storageParent.path().string() + "/update/";

    auto* manager = new AssetsManagerEx(manifest, storage);
    manager->update();
    ASSERT_TRUE(waitFor(Code::UPDATE_FINISHED)) << eventLog();
    EXPECT_FALSE(heard(Code::ASSET_FAILED)) << eventLog();
    for (const auto& [name, decoy] : nameCases()) {
        EXPECT_TRUE(heard(Code::ASSET_UPDATED, name)) << name;
        EXPECT_EQ(stage2d::test::readFile(storage + name), bytesOf(name)) << name;
    }
    manager->release();
}

// A manifest's unfinished assets, as a record lists them, are jobs whose URL
// the server answers with the asset's own bytes.
TEST_F(AssetUrls, UnfinishedAssetsAreCollectedWithTheirOwnUrls) {
    const std::string assets = serveEveryName(static_cast<int>(Manifest::AssetState::NOT_STARTED));
    auto* manifest = new Manifest();
    manifest->loadManifestFile(app.write("record.manifest", manifestText("1.1", "pkg", assets)));
    ASSERT_TRUE(manifest->isLoaded());
    DownloadJobs jobs;
    manifest->collectUnfinished(&jobs);
    const std::string origin = server->url("");
    for (const auto& [name, decoy] : nameCases()) {
        const auto job = jobs.find(name);
        ASSERT_NE(job, jobs.end()) << name;
        ASSERT_EQ(job->second.srcUrl.rfind(origin, 0), 0u) << job->second.srcUrl;
        EXPECT_EQ(stage2d::test::fetchNow(*server, job->second.srcUrl.substr(origin.size())), bytesOf(name))
            << name << " from " << job->second.srcUrl;
    }
    manifest->release();
}

}  // namespace
}  // namespace stage2d::extension::test
