#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/base/Ref.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"

namespace stage2d {

class Scheduler;

// One Texture2D per image file, shared by everything that names the file.
// Keys are full paths from the file system layer, with the spellings of one
// file folded together (texturePathKey: "./", "//", "dir/.." past a real
// folder), so a file named differently by two lists is still one texture. Files load synchronously
// (addImage) or asynchronously (addImageAsync): a few loader threads decode
// them into Images side by side, and a per-frame step on the scheduler the
// cache was given uploads them on the main thread and calls the requesters
// back, in the order of the requests. That step stops after about
// kAsyncUploadBytesPerFrame or kAsyncUploadSecondsPerFrame in a frame, whichever
// comes first (always at least one picture), so a burst of loads spreads over
// several frames instead of stalling one. ETC1 pictures get their companion
// alpha file (name plus the ETC1 alpha suffix) as alpha texture; "*.9.png"
// files get their cap insets.
//
// Threads: every public operation, the textures, the callbacks and all GL
// work belong to the main thread. The loader threads touch only the
// requests' own images, the request queue (under its lock) and the requests'
// decoded flags (under the response lock); never both locks at once. The owner calls waitForQuit before releasing the
// cache.
class TextureCache : public Ref {
public:
    using Callback = std::function<void(Texture2D*)>;

    // The scheduler runs the per-frame step that finishes asynchronous loads;
    // it is not retained: waitForQuit lets go of it, and until then it must
    // outlive the cache. A cache without one never finishes asynchronous loads.
    explicit TextureCache(Scheduler* scheduler = nullptr);
    ~TextureCache() override;

    virtual std::string getDescription() const;

    // Null for a missing or undecodable file; the cache owns the texture.
    Texture2D* addImage(const std::string& path);
    // Under the key itself (no path resolution, no companion or insets).
    Texture2D* addImage(Image* image, const std::string& key);

    // Calls back at once for a cached texture (with it) or a missing file
    // (with null); else later, on the main thread, from the scheduler's tick.
    virtual void addImageAsync(const std::string& path, const Callback& callback);
    void addImageAsync(const std::string& path, const Callback& callback, const std::string& callbackKey);
    // Pending requests under the key still load and cache their textures,
    // but nobody is called.
    virtual void unbindImageAsync(const std::string& callbackKey);
    virtual void unbindAllImageAsync();

    // The key itself, then its full path.
    Texture2D* getTextureForKey(const std::string& key) const;
    std::string getTextureFilePath(Texture2D* texture) const;

    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    // Drops the textures only the cache holds.
    void removeUnusedTextures();

    bool reloadTexture(const std::string& fileName);
    void renameTextureWithKey(const std::string& srcName, const std::string& dstName);
    // Kept for older code: does nothing.
    void reloadAllTextures() {}

    // One line per texture and a total, in kilobytes.
    std::string getCachedTextureInfo() const;

    // Decoded bytes the per-frame step uploads before it leaves the rest for
    // the next frame: a 1024 x 1024 RGBA picture, or a few smaller ones.
    static constexpr size_t kAsyncUploadBytesPerFrame = size_t(4) << 20;
    // Time the per-frame step spends (uploads and callbacks) before it leaves
    // the rest for the next frame. Bytes alone do not bound a frame: a driver
    // that keeps textures in fresh process memory pays for every page of a new
    // texture, several milliseconds a megabyte on some machines.
    // Measured on the game clock (foundation/base/GameClock.h), which a test drives.
    static constexpr double kAsyncUploadSecondsPerFrame = 0.002;
    // Loader threads: one per core, at most this many.
    static constexpr unsigned kMaxLoaderThreads = 4;

    // Stops the loader threads and the per-frame step for good (requests not answered yet never are).
    void waitForQuit();

    // The asynchronous requests whose pictures the loader threads have not
    // decoded yet (main thread): once it is 0, each request made so far is
    // answered at the per-frame steps that follow, whatever the loaders' pace
    // (a replay waits for that, so that each answer comes at the same frame).
    std::size_t undecodedAsyncRequests();

    static void setETC1AlphaFileSuffix(const std::string& suffix);
    static std::string getETC1AlphaFileSuffix();

private:
    struct AsyncStruct {
        AsyncStruct(const std::string& path, const Callback& cb, const std::string& key, PixelFormat format)
            : filename(path), callback(cb), callbackKey(key), pixelFormat(format) {}
        ~AsyncStruct() {
            if (image) image->release();
            if (imageAlpha) imageAlpha->release();
        }
        std::string filename;
        Callback callback;
        std::string callbackKey;
        Image* image = new Image;
        Image* imageAlpha = new Image;
        PixelFormat pixelFormat;
        bool loadSuccess = false;
        bool decoded = false;  // under _responseMutex; the loaders leave the request alone after it is set
    };

    // The key of a file name: its full path, folded by texturePathKey; empty
    // when the file is not found.
    static std::string keyForPath(const std::string& path);
    void loadImage();
    void addImageAsyncCallBack(float dt);
    void parseNinePatchImage(Image* image, Texture2D* texture, const std::string& path);
    std::unordered_map<std::string, Texture2D*>::const_iterator findKey(const std::string& key) const;

    Scheduler* _scheduler;
    std::vector<std::thread> _loadingThreads;
    bool _threadsStarted = false;

    std::deque<AsyncStruct*> _asyncStructQueue;  // main thread only, in the order of the requests
    std::queue<AsyncStruct*> _requestQueue;      // under _requestMutex
    std::mutex _requestMutex;
    std::mutex _responseMutex;
    std::condition_variable _sleepCondition;
    bool _needQuit = false;  // under _requestMutex
    int _asyncRefCount = 0;

    std::unordered_map<std::string, Texture2D*> _textures;
};

}  // namespace stage2d
