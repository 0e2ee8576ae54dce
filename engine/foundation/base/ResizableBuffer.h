#pragma once

#include <cstdlib>
#include <new>
#include <string>

#include "foundation/base/Data.h"

namespace stage2d {

// The buffer a whole-file read fills: the reader sizes it once from the file's
// length and reads straight into it, whatever kind of object the caller wants.
class ResizableBuffer {
public:
    virtual ~ResizableBuffer() = default;
    // Afterwards the buffer holds exactly `size` bytes. When the storage cannot
    // grow, the buffer keeps its old size: callers check `size()` before writing.
    virtual void resize(size_t size) = 0;
    // The first byte; null when there is nothing to point to.
    virtual void* bytes() const = 0;
    // The number of bytes the buffer holds now.
    virtual size_t size() const = 0;
};

template <typename T>
class ResizableBufferAdapter;

template <>
class ResizableBufferAdapter<std::string> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(std::string* buffer) : _buffer(buffer) {}
    void resize(size_t size) override {
        // A size the string cannot hold (a huge or sparse file) leaves it as it
        // was, like a Data that cannot grow, instead of throwing into the reader.
        if (size > _buffer->max_size()) return;
        try {
            _buffer->resize(size);
        } catch (const std::bad_alloc&) {}
    }
    void* bytes() const override { return _buffer->empty() ? nullptr : &_buffer->front(); }
    size_t size() const override { return _buffer->size(); }

private:
    std::string* _buffer;
};

template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(Data* buffer) : _buffer(buffer) {}
    void resize(size_t size) override {
        const auto current = static_cast<size_t>(_buffer->getSize() > 0 ? _buffer->getSize() : 0);
        if (size == current) {
            return;
        }
        // realloc(p, 0) may free p and answer null: keep at least one byte.
        void* grown = std::realloc(_buffer->getBytes(), size == 0 ? 1 : size);
        if (grown == nullptr) {
            return;  // the old block and size stay
        }
        _buffer->takeBuffer(nullptr);  // the block now lives at `grown`
        _buffer->fastSet(static_cast<unsigned char*>(grown), static_cast<ssize_t>(size));
    }
    void* bytes() const override { return _buffer->getBytes(); }
    size_t size() const override { return static_cast<size_t>(_buffer->getSize() > 0 ? _buffer->getSize() : 0); }

private:
    Data* _buffer;
};

}  // namespace stage2d
