#pragma once
// The LZH packed stream: the three bytes "LZH", then LZSS groups to the end of the stream.
//
// A group is one flag byte and up to eight items, the flag bits read from the lowest up: bit 1 a
// literal byte; bit 0 a two-byte reference b0, b1 to position b0 + (b1 and 0xF0) * 16 of a
// 4096-byte ring buffer (an absolute index) and length (b1 and 0x0F) + 3. The ring starts zeroed
// with the first byte at 4078; references copy byte by byte and may overlap what they produce.
// The encoder finds its matches with binary search trees (splayed when they grow deep) and ends
// with the pending group, flag byte included, even when it holds no item.
//
// All coder state lives in a TLZCoder, one per call of PackStream or UnPackStream: any number of
// threads may pack and unpack at once.

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;

// Places up to Capacity bytes into Buffer and answers how many; 0 is the end of the input.
using TLZReadProc = std::function<int(char* Buffer, int Capacity)>;
// Takes Count bytes of Buffer and answers how many it wrote; fewer raises EWriteError.
using TLZWriteProc = std::function<int(const char* Buffer, int Count)>;

// One packing or unpacking at a time per object. Data moves through fixed buffers of
// BufferSize bytes, so streams of any size take constant memory.
class TLZCoder {
public:
    static constexpr int BufferSize = 0x40000;

    TLZCoder();
    ~TLZCoder();
    TLZCoder(const TLZCoder&) = delete;
    TLZCoder& operator=(const TLZCoder&) = delete;

    // Allocates the buffers and the coder tables (nothing when already done); false when the
    // memory cannot be had.
    bool LZInit();
    // Frees them again.
    void LZDone();
    // Both do nothing unless LZInit succeeded. Errors of Read and Write reach the caller.
    void LZPack(const TLZReadProc& Read, const TLZWriteProc& Write);
    void LZUnPack(const TLZReadProc& Read, const TLZWriteProc& Write);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Writes "LZH" and the packed form of Source from its current position to its end at Dest's
// current position. Raises Exception("Error: LZH init error!") when the coder cannot start.
void PackStream(QIODevice& Source, QIODevice& Dest);
// Reads three bytes at Source's position; unless they are "LZH" it returns at once, writing
// nothing and raising nothing (callers that need data check the output length). Otherwise it
// unpacks the rest of Source at Dest's position; a truncated body ends quietly at its last whole
// item.
void UnPackStream(QIODevice& Source, QIODevice& Dest);

// CRC-32 update (Crc.h) of Data[0..LastIndex], started from 0 and not inverted; 0 for -1.
std::uint32_t CRC(const std::uint8_t* Data, int LastIndex);
