/*
 * Loads picture files into textures and keeps them in a map, so a later request for the same file
 * gets the existing object. A synchronous load decodes and uploads in one call. An asynchronous
 * one becomes a request held in two queues: loader threads take it from one, decode it and mark it
 * decoded, while the scheduled step uploads from the front of the other and answers the requester.
 * The map holds one reference to each texture it lists. waitForQuit must end the threads and the
 * step before the remaining requests can be freed.
 */
#include "renderer/texture/TextureCache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "core/base/Scheduler.h"
#include "foundation/base/GameClock.h"
#include "platform/FileUtils.h"
#include "renderer/gl/GLContextPresence.h"
#include "renderer/image/NinePatchImageParser.h"
#include "renderer/texture/TexturePathKey.h"

namespace stage2d {

namespace {

// Together with the cache's own pointer this identifies the step on the scheduler, so scheduling
// and unscheduling must use the same pair.
const char* const kAsyncStepKey = "TextureCache::addImageAsyncCallBack";

double secondsSince(const GameClock::Mark& start) {
    return std::chrono::duration<double>(GameClock::mark().since(start)).count();
}

// Guards the suffix, which loader threads read while the main thread may replace it; the getter
// returns a copy so that no reference outlives the lock.
std::mutex g_suffixMutex;
std::string g_etc1AlphaFileSuffix = "@alpha";

}  // namespace

TextureCache::TextureCache(Scheduler* scheduler) : _scheduler(scheduler) {}

TextureCache::~TextureCache() {
    // The owner called waitForQuit; this only makes sure no thread is left
    // and the step is off the scheduler.
    waitForQuit();
    for (auto& entry : _textures) entry.second->release();
    // The main-thread queue owns the requests; _requestQueue only borrows the same pointers.
    // Deleting is possible here because the loaders have been joined and none can still be
    // decoding into one.
    for (AsyncStruct* request : _asyncStructQueue) delete request;
}

std::string TextureCache::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof text, "<TextureCache | Number of textures = %d>", int(_textures.size()));
    return text;
}

void TextureCache::setETC1AlphaFileSuffix(const std::string& suffix) {
    std::lock_guard<std::mutex> lock(g_suffixMutex);
    g_etc1AlphaFileSuffix = suffix;
}

std::string TextureCache::getETC1AlphaFileSuffix() {
    std::lock_guard<std::mutex> lock(g_suffixMutex);
    return g_etc1AlphaFileSuffix;
}

std::string TextureCache::keyForPath(const std::string& path) {
    return texturePathKey(FileUtils::getInstance()->fullPathForFilename(path));
}

// Decodes and uploads on the calling thread. A texture enters the map only after its upload
// succeeded, so a failed load leaves no entry and the next call tries the file again.
Texture2D* TextureCache::addImage(const std::string& path) {
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = keyForPath(path);
    if (fullPath.empty()) return nullptr;
    if (auto it = _textures.find(fullPath); it != _textures.end()) return it->second;
    requireGLContext();  // before anything is made that a throw would leave behind

    auto* image = new Image;
    if (!image->initWithImageFile(fullPath)) {
        image->release();
        return nullptr;
    }
    auto* texture = new Texture2D;
    if (!texture->initWithImage(image)) {
        texture->release();
        image->release();
        return nullptr;
    }
    _textures.emplace(fullPath, texture);  // the reference from new is the cache's

    const std::string suffix = getETC1AlphaFileSuffix();
    if (image->getFileType() == Image::Format::ETC && !suffix.empty() && files->isFileExist(path + suffix)) {
        auto* alphaImage = new Image;
        if (alphaImage->initWithImageFile(path + suffix)) {
            auto* alphaTexture = new Texture2D;
            // setAlphaTexture retains the companion, so the release that follows only gives up the
            // reference from new; if the upload failed, that release destroys it. The main texture
            // stays cached either way, just without a companion.
            if (alphaTexture->initWithImage(alphaImage)) texture->setAlphaTexture(alphaTexture);
            alphaTexture->release();
        }
        alphaImage->release();
    }
    parseNinePatchImage(image, texture, path);
    image->release();
    return texture;
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
    if (!image) return nullptr;
    // An existing entry wins: the image passed in is then ignored, even if its pixels differ.
    if (auto it = _textures.find(key); it != _textures.end()) return it->second;
    auto* texture = new Texture2D;
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    // No retain here: the reference from new passes to the map, and the caller gets a borrowed
    // pointer.
    _textures.emplace(key, texture);
    return texture;
}

void TextureCache::parseNinePatchImage(Image* image, Texture2D* texture, const std::string& path) {
    if (!NinePatchImageParser::isNinePatchImage(path)) return;
    NinePatchImageParser parser(image);
    texture->addSpriteFrameCapInsets(nullptr, parser.parseCapInset());
}

void TextureCache::addImageAsync(const std::string& path, const Callback& callback) {
    // The path as given serves as the callback key, so unbindImageAsync needs the same spelling,
    // not the resolved full path.
    addImageAsync(path, callback, path);
}

void TextureCache::addImageAsync(const std::string& path, const Callback& callback, const std::string& callbackKey) {
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = keyForPath(path);
    if (auto it = _textures.find(fullPath); !fullPath.empty() && it != _textures.end()) {
        if (callback) callback(it->second);
        return;
    }
    if (fullPath.empty() || !files->isFileExist(fullPath)) {
        if (callback) callback(nullptr);
        return;
    }

    if (!_threadsStarted) {
        std::lock_guard<std::mutex> lock(_requestMutex);
        // After waitForQuit no thread is started again: requests wait forever.
        if (!_needQuit) {
            // hardware_concurrency may return 0 when the count is unknown, which the clamp turns
            // into 1 thread; 2 cores give 2 threads and 8 give 4.
            const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxLoaderThreads);
            for (unsigned i = 0; i < count; ++i) _loadingThreads.emplace_back(&TextureCache::loadImage, this);
            _threadsStarted = true;
        }
    }
    // The step is scheduled only while requests are outstanding: the first one puts it there, and
    // addImageAsyncCallBack takes it off once the count is back to 0.
    if (_asyncRefCount == 0 && _scheduler) {
        _scheduler->schedule([this](float dt) { addImageAsyncCallBack(dt); }, this, 0.0f, false, kAsyncStepKey);
    }
    ++_asyncRefCount;

    // The default pixel format is read now, so changing it while the file is being decoded does
    // not affect this request.
    auto* request = new AsyncStruct(fullPath, callback, callbackKey, Texture2D::getDefaultAlphaPixelFormat());
    _asyncStructQueue.push_back(request);
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        _requestQueue.push(request);
    }
    _sleepCondition.notify_one();
}

void TextureCache::loadImage() {
    for (;;) {
        AsyncStruct* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(_requestMutex);
            // The predicate is tested before sleeping and after each wake-up, so a request queued
            // while all loaders were busy is not missed and a spurious wake-up does no harm.
            _sleepCondition.wait(lock, [this] { return _needQuit || !_requestQueue.empty(); });
            // Quitting comes before queued work: requests still in the queue are left undecoded.
            if (_needQuit) return;
            request = _requestQueue.front();
            _requestQueue.pop();
        }
        // No path resolution here: it shares caches with the main thread.
        request->loadSuccess = request->image->initWithResolvedImageFile(request->filename);
        const std::string suffix = getETC1AlphaFileSuffix();
        if (request->loadSuccess && request->image->getFileType() == Image::Format::ETC && !suffix.empty() &&
            FileUtils::getInstance()->isFileExist(request->filename + suffix)) {
            // The result is not stored. The step looks at imageAlpha's file type instead to learn
            // whether there is a companion to upload.
            request->imageAlpha->initWithResolvedImageFile(request->filename + suffix);
        }
        // Taking the lock also publishes the image and loadSuccess written above to the main
        // thread, which reads the flag under the same mutex. This has to be the loader's last
        // access, since the step may delete the request right afterwards.
        std::lock_guard<std::mutex> lock(_responseMutex);
        request->decoded = true;
    }
}

std::size_t TextureCache::undecodedAsyncRequests() {
    std::lock_guard<std::mutex> lock(_responseMutex);
    std::size_t count = 0;
    for (const AsyncStruct* request : _asyncStructQueue) count += request->decoded ? 0 : 1;
    return count;
}

void TextureCache::addImageAsyncCallBack(float /*dt*/) {
    const GameClock::Mark start = GameClock::mark();
    size_t uploadedBytes = 0;
    bool first = true;
    // A callback may add requests (to the back) or unbind them, never take one out:
    // the front is still the oldest request after it returns.
    while (!_asyncStructQueue.empty() && uploadedBytes < kAsyncUploadBytesPerFrame &&
           (first || secondsSince(start) < kAsyncUploadSecondsPerFrame)) {
        first = false;
        AsyncStruct* request = _asyncStructQueue.front();
        {
            // Loaders finish out of order; the requesters are answered in order.
            std::lock_guard<std::mutex> lock(_responseMutex);
            // An undecoded front request ends the step for this frame, even when later ones are
            // ready; overtaking it would break the order of the answers.
            if (!request->decoded) break;
        }
        _asyncStructQueue.pop_front();

        Texture2D* texture = nullptr;
        // Two requests for one file can both be queued before either is cached. The second finds
        // the first one's texture here, drops its own decoded image and costs no upload bytes.
        if (auto it = _textures.find(request->filename); it != _textures.end()) {
            texture = it->second;
        } else if (request->loadSuccess) {
            texture = new Texture2D;
            // Counted before the upload, so a failed one uses up budget too; the minimum of 1
            // makes even an image reporting no data count.
            uploadedBytes += size_t(std::max<ssize_t>(request->image->getDataLen(), 1));
            if (texture->initWithImage(request->image, request->pixelFormat)) {
                parseNinePatchImage(request->image, texture, request->filename);
                _textures.emplace(request->filename, texture);
                // Alive for the rest of the frame even if a callback removes it.
                texture->retain();
                texture->autorelease();
                if (request->imageAlpha->getFileType() == Image::Format::ETC) {
                    auto* alphaTexture = new Texture2D;
                    if (alphaTexture->initWithImage(request->imageAlpha, request->pixelFormat)) {
                        texture->setAlphaTexture(alphaTexture);
                    }
                    alphaTexture->release();
                }
            } else {
                // A texture that failed to upload is neither cached nor handed out.
                texture->release();
                texture = nullptr;
            }
        }
        // The callback is moved out so that the request can be deleted and the count lowered
        // before it runs; a callback that adds requests then finds the queue and the count in
        // agreement.
        Callback callback = std::move(request->callback);
        delete request;
        --_asyncRefCount;
        if (callback) callback(texture);
    }
    if (_asyncRefCount == 0 && _scheduler) _scheduler->unschedule(kAsyncStepKey, this);
}

void TextureCache::unbindImageAsync(const std::string& callbackKey) {
    for (AsyncStruct* request : _asyncStructQueue) {
        // Only the callback is cleared. The request stays in the queue, as a loader may be working
        // on it and the step still has to count it off.
        if (request->callbackKey == callbackKey) request->callback = nullptr;
    }
}

void TextureCache::unbindAllImageAsync() {
    for (AsyncStruct* request : _asyncStructQueue) request->callback = nullptr;
}

std::unordered_map<std::string, Texture2D*>::const_iterator TextureCache::findKey(const std::string& key) const {
    auto it = _textures.find(key);
    // The raw key comes first because addImage with an Image stores its key unresolved; the full
    // path then finds textures loaded from files.
    if (it == _textures.end()) it = _textures.find(keyForPath(key));
    return it;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    auto it = findKey(key);
    return it == _textures.end() ? nullptr : it->second;
}

std::string TextureCache::getTextureFilePath(Texture2D* texture) const {
    for (const auto& entry : _textures) {
        if (entry.second == texture) return entry.first;
    }
    return "";
}

void TextureCache::removeTexture(Texture2D* texture) {
    if (!texture) return;
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second == texture) {
            // Gives up only the cache's reference: a texture retained elsewhere lives on, but a
            // later addImage of its file makes a second one.
            it->second->release();
            _textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto it = findKey(key);
    if (it == _textures.end()) return;
    it->second->release();
    _textures.erase(it);
}

void TextureCache::removeAllTextures() {
    for (auto& entry : _textures) entry.second->release();
    _textures.clear();
}

void TextureCache::removeUnusedTextures() {
    for (auto it = _textures.begin(); it != _textures.end();) {
        // A count of 1 is the map's own reference. erase returns the following entry, which keeps
        // the loop valid after a removal.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

bool TextureCache::reloadTexture(const std::string& fileName) {
    const std::string fullPath = keyForPath(fileName);
    if (fullPath.empty()) return false;
    auto it = _textures.find(fullPath);
    if (it == _textures.end()) return addImage(fullPath) != nullptr;
    auto* image = new Image;
    // Refills the existing object, so those holding the texture see the new picture without
    // fetching it again. On failure the entry stays in the map.
    const bool ok = image->initWithImageFile(fullPath) && it->second->initWithImage(image);
    image->release();
    return ok;
}

void TextureCache::renameTextureWithKey(const std::string& srcName, const std::string& dstName) {
    auto it = findKey(srcName);
    if (it == _textures.end()) return;
    const std::string fullPath = keyForPath(dstName);
    Texture2D* texture = it->second;
    auto* image = new Image;
    // Renaming also loads the picture of dstName into the same texture object. If the file cannot
    // be loaded or uploaded, the entry keeps its old key.
    if (image->initWithImageFile(dstName)) {
        if (texture->initWithImage(image) && !fullPath.empty()) {
            if (_textures.emplace(fullPath, texture).second) {
                // The entry moves to the new key with the cache's reference.
                _textures.erase(findKey(srcName));
            } else if (_textures.at(fullPath) != texture) {
                texture->release();
                _textures.erase(findKey(srcName));
            }
        }
    }
    image->release();
}

std::string TextureCache::getCachedTextureInfo() const {
    std::string buffer;
    unsigned int count = 0;
    unsigned int totalBytes = 0;
    for (const auto& entry : _textures) {
        Texture2D* texture = entry.second;
        const unsigned int bpp = unsigned(texture->getBitsPerPixelForFormat());
        // Level 0 only: 512 x 256 at 16 bits per pixel gives 262,144 bytes, shown as 256 KB.
        // Companion alpha textures are not in the map and so are not counted.
        const unsigned int bytes = unsigned(texture->getPixelsWide()) * unsigned(texture->getPixelsHigh()) * bpp / 8;
        totalBytes += bytes;
        ++count;
        char line[4096];
        std::snprintf(line, sizeof line, "\"%s\" rc=%lu id=%lu %lu x %lu @ %ld bpp => %lu KB\n", entry.first.c_str(),
                      (unsigned long)texture->getReferenceCount(), (unsigned long)texture->getName(),
                      (unsigned long)texture->getPixelsWide(), (unsigned long)texture->getPixelsHigh(), (long)bpp,
                      (unsigned long)(bytes / 1024));
        buffer += line;
    }
    char total[256];
    std::snprintf(total, sizeof total, "TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n", (long)count,
                  (unsigned long)(totalBytes / 1024), double(float(totalBytes) / (1024.0f * 1024.0f)));
    buffer += total;
    return buffer;
}

void TextureCache::waitForQuit() {
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        // Set under the lock so that a loader cannot test the predicate, miss the change and then
        // sleep through the notification.
        _needQuit = true;
    }
    _sleepCondition.notify_all();
    for (std::thread& thread : _loadingThreads) {
        // Waits for a decode in progress to finish. The joinable test, like the null test on the
        // scheduler below, lets the destructor call this a second time.
        if (thread.joinable()) thread.join();
    }
    // The owner lets the cache go next, and its scheduler may go with the
    // owner while someone else (a script) still holds the cache: the step
    // leaves the scheduler now, and the cache never reaches it again.
    if (_scheduler) _scheduler->unschedule(kAsyncStepKey, this);
    _scheduler = nullptr;
}

}  // namespace stage2d
