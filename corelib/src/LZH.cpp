#include "corelib/LZH.h"

#include "corelib/Crc.h"
#include "StreamIO.h"

#include <variant/Exceptions.h>

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int N = 4096;       // ring buffer
constexpr int F = 18;         // longest match
constexpr int Threshold = 2;  // a match of this length or less goes out as literals
constexpr int Nil = N;        // no node
constexpr int SplayDepth = 30;
constexpr char Header[3] = {'L', 'Z', 'H'};

using Node = std::uint16_t; // ring positions, Nil and the root slots all fit

// Bytes 1..F-1 of a string (byte 0 picks its tree) as numbers that order as the bytes do, so the
// tree walk learns its direction from one comparison instead of a search for the first differing
// byte and a load that depends on it.
struct TTail {
    unsigned __int128 head; // bytes 1..16, big-endian
    std::uint8_t last;      // byte 17

    explicit TTail(const std::uint8_t* s)
        : head(static_cast<unsigned __int128>(qFromBigEndian<std::uint64_t>(s + 1)) << 64 |
               qFromBigEndian<std::uint64_t>(s + 9)),
          last(s[F - 1]) {}
    bool operator==(const TTail&) const = default;
    // Without short-circuits: the answer is a coin toss for the branch predictor.
    bool operator>(const TTail& o) const { return (head > o.head) | ((head == o.head) & (last > o.last)); }

    // The length of the prefix shared with a different string of the same tree (1..F-1).
    int CommonLength(const TTail& o) const {
        const unsigned __int128 x = head ^ o.head;
        const auto high = std::uint64_t(x >> 64), low = std::uint64_t(x);
        if (high != 0) return 1 + std::countl_zero(high) / 8;
        if (low != 0) return 9 + std::countl_zero(low) / 8;
        return F - 1;
    }
};

} // namespace

// The buffers and the tables of one coder. Tree nodes are ring positions 0..N-1; the 256 roots,
// one per first byte, are the right children of the slots N+1..N+256. A node's two children sit
// side by side (left, then right) so that the walk loads both at once and picks one without a
// branch.
struct TLZCoder::State {
    // The data buffers need no clearing: only what a read placed there is read back.
    std::unique_ptr<char[]> in{new char[BufferSize]};
    std::unique_ptr<char[]> out{new char[BufferSize]};
    std::vector<std::uint8_t> ring = std::vector<std::uint8_t>(N + F - 1);
    std::vector<Node> sons = std::vector<Node>(2 * (N + 257));
    std::vector<Node> dad = std::vector<Node>(N + 1);

    const TLZReadProc* read = nullptr;
    const TLZWriteProc* write = nullptr;
    int inPos = 0, inSize = 0, outPos = 0;
    bool inputEnded = false;
    int matchPosition = 0, matchLength = 0;

    void Start(const TLZReadProc& r, const TLZWriteProc& w) {
        read = &r;
        write = &w;
        inPos = inSize = outPos = 0;
        inputEnded = false;
        matchPosition = matchLength = 0;
    }

    int GetByte() {
        if (inPos == inSize) {
            if (inputEnded) return -1;
            const int n = (*read)(in.get(), BufferSize);
            if (n <= 0) {
                inputEnded = true;
                return -1;
            }
            inSize = std::min(n, BufferSize);
            inPos = 0;
        }
        return static_cast<std::uint8_t>(in[inPos++]);
    }

    void PutByte(std::uint8_t c) {
        out[outPos++] = static_cast<char>(c);
        if (outPos == BufferSize) Flush();
    }

    void Flush() {
        if ((*write)(out.get(), outPos) != outPos) throw EWriteError(QStringLiteral("Stream write error"));
        outPos = 0;
    }

    Node& lson(int p) { return sons[2 * p]; }
    Node& rson(int p) { return sons[2 * p + 1]; }

    void InitTrees() {
        for (int i = N + 1; i <= N + 256; ++i) rson(i) = Nil;
        for (int i = 0; i < N; ++i) dad[i] = Nil;
    }

    // Moves x one level up, keeping the order of the tree.
    void Rotate(int x) {
        const int p = dad[x], g = dad[p];
        if (lson(p) == x) {
            lson(p) = rson(x);
            if (rson(x) != Nil) dad[rson(x)] = p;
            rson(x) = p;
        } else {
            rson(p) = lson(x);
            if (lson(x) != Nil) dad[lson(x)] = p;
            lson(x) = p;
        }
        dad[p] = x;
        dad[x] = g;
        if (g > N || rson(g) == p) rson(g) = x;
        else lson(g) = x;
    }

    // Brings x to the top of its tree.
    void Splay(int x) {
        while (dad[x] < N) {
            const int p = dad[x], g = dad[p];
            if (g > N) {
                Rotate(x);
            } else if ((lson(p) == x) == (lson(g) == p)) {
                Rotate(p);
                Rotate(x);
            } else {
                Rotate(x);
                Rotate(x);
            }
        }
    }

    // Inserts the string at r. With WantMatch it also leaves the longest match among the strings
    // in the tree: the first node on the path that shares the most bytes. Only the last insert
    // before an item goes out needs it; the others only place r.
    template <bool WantMatch>
    void InsertNode(int r) {
        const TTail key(&ring[r]);
        Node* const son = sons.data();
        int p = N + 1 + ring[r], side = 1, visited = 0;
        int bestLength = 0, bestPosition = 0;
        son[2 * r] = son[2 * r + 1] = Nil;
        for (;;) {
            std::uint32_t both;
            std::memcpy(&both, &son[2 * p], sizeof both);
            const int next = (qFromLittleEndian(both) >> (16 * side)) & 0xFFFF;
            if (next == Nil) {
                son[2 * p + side] = Node(r);
                dad[r] = Node(p);
                break;
            }
            p = next;
            ++visited;
            const TTail tail(&ring[p]);
            if (tail == key) {
                bestPosition = p;
                bestLength = F;
                ReplaceNode(p, r);
                break;
            }
            side = key > tail;
            if constexpr (WantMatch) {
                const int i = key.CommonLength(tail);
                if (i > bestLength) {
                    bestPosition = p;
                    bestLength = i;
                }
            }
        }
        if constexpr (WantMatch) {
            matchPosition = bestPosition;
            matchLength = bestLength;
        }
        if (visited >= SplayDepth) Splay(r);
    }

    // The newer string r takes the place of p, which holds the same 18 bytes.
    void ReplaceNode(int p, int r) {
        dad[r] = dad[p];
        lson(r) = lson(p);
        rson(r) = rson(p);
        dad[lson(p)] = r;
        dad[rson(p)] = r;
        if (rson(dad[p]) == p) rson(dad[p]) = r;
        else lson(dad[p]) = r;
        dad[p] = Nil;
    }

    void Insert(int r, bool wantMatch) {
        if (wantMatch) InsertNode<true>(r);
        else InsertNode<false>(r);
    }

    void DeleteNode(int p) {
        if (dad[p] == Nil) return;
        int q;
        if (rson(p) == Nil) {
            q = lson(p);
        } else if (lson(p) == Nil) {
            q = rson(p);
        } else {
            q = lson(p);
            if (rson(q) != Nil) {
                do {
                    q = rson(q);
                } while (rson(q) != Nil);
                rson(dad[q]) = lson(q);
                dad[lson(q)] = dad[q];
                lson(q) = lson(p);
                dad[lson(p)] = q;
            }
            rson(q) = rson(p);
            dad[rson(p)] = q;
        }
        dad[q] = dad[p];
        if (rson(dad[p]) == p) rson(dad[p]) = q;
        else lson(dad[p]) = q;
        dad[p] = Nil;
    }

    void Pack() {
        std::fill(ring.begin(), ring.end(), 0);
        InitTrees();
        std::uint8_t group[17] = {};
        int groupSize = 1;
        std::uint8_t mask = 1;
        int s = 0, r = N - F;

        int len = 0;
        for (int c; len < F && (c = GetByte()) >= 0; ++len) ring[r + len] = static_cast<std::uint8_t>(c);
        if (len == 0) return;
        for (int i = 1; i <= F; ++i) InsertNode<false>(r - i);
        InsertNode<true>(r);

        do {
            if (matchLength > len) matchLength = len;
            if (matchLength <= Threshold) {
                matchLength = 1;
                group[0] |= mask;
                group[groupSize++] = ring[r];
            } else {
                group[groupSize++] = static_cast<std::uint8_t>(matchPosition);
                group[groupSize++] =
                    static_cast<std::uint8_t>(((matchPosition >> 4) & 0xF0) | (matchLength - (Threshold + 1)));
            }
            mask = static_cast<std::uint8_t>(mask << 1);
            if (mask == 0) {
                for (int i = 0; i < groupSize; ++i) PutByte(group[i]);
                group[0] = 0;
                groupSize = 1;
                mask = 1;
            }
            const int lastMatchLength = matchLength;
            int i = 0;
            for (int c; i < lastMatchLength && (c = GetByte()) >= 0; ++i) {
                DeleteNode(s);
                ring[s] = static_cast<std::uint8_t>(c);
                if (s < F - 1) ring[s + N] = static_cast<std::uint8_t>(c);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                Insert(r, i + 1 == lastMatchLength);
            }
            for (; i < lastMatchLength; ++i) {
                DeleteNode(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len) Insert(r, i + 1 == lastMatchLength);
            }
        } while (len > 0);
        for (int i = 0; i < groupSize; ++i) PutByte(group[i]);
        Flush();
    }

    void UnPack() {
        std::fill(ring.begin(), ring.end(), 0);
        int r = N - F;
        unsigned flags = 0;
        for (;;) {
            flags >>= 1;
            if ((flags & 0x100) == 0) {
                const int c = GetByte();
                if (c < 0) break;
                flags = unsigned(c) | 0xFF00;
            }
            const int b0 = GetByte();
            if (b0 < 0) break;
            if (flags & 1) {
                PutByte(static_cast<std::uint8_t>(b0));
                ring[r] = static_cast<std::uint8_t>(b0);
                r = (r + 1) & (N - 1);
                continue;
            }
            const int b1 = GetByte();
            if (b1 < 0) break;
            const int position = b0 | ((b1 & 0xF0) << 4);
            const int length = (b1 & 0x0F) + Threshold + 1;
            for (int k = 0; k < length; ++k) {
                const std::uint8_t c = ring[(position + k) & (N - 1)];
                PutByte(c);
                ring[r] = c;
                r = (r + 1) & (N - 1);
            }
        }
        Flush();
    }
};

TLZCoder::TLZCoder() = default;
TLZCoder::~TLZCoder() = default;

bool TLZCoder::LZInit() {
    if (m_state) return true;
    try {
        m_state = std::make_unique<State>();
    } catch (const std::bad_alloc&) {
        LZDone();
        return false;
    }
    return true;
}

void TLZCoder::LZDone() { m_state.reset(); }

void TLZCoder::LZPack(const TLZReadProc& Read, const TLZWriteProc& Write) {
    if (!m_state) return;
    m_state->Start(Read, Write);
    m_state->Pack();
}

void TLZCoder::LZUnPack(const TLZReadProc& Read, const TLZWriteProc& Write) {
    if (!m_state) return;
    m_state->Start(Read, Write);
    m_state->UnPack();
}

namespace {

void Run(QIODevice& source, QIODevice& dest, void (TLZCoder::*step)(const TLZReadProc&, const TLZWriteProc&)) {
    TLZCoder coder;
    if (!coder.LZInit()) throw Exception(QStringLiteral("Error: LZH init error!"));
    const TLZReadProc read = [&source](char* buffer, int capacity) {
        return int(streamio::ReadFull(source, buffer, capacity));
    };
    const TLZWriteProc write = [&dest](const char* buffer, int count) {
        streamio::WriteAll(dest, buffer, count);
        return count;
    };
    (coder.*step)(read, write);
}

} // namespace

void PackStream(QIODevice& Source, QIODevice& Dest) {
    streamio::WriteAll(Dest, Header, sizeof Header);
    Run(Source, Dest, &TLZCoder::LZPack);
}

void UnPackStream(QIODevice& Source, QIODevice& Dest) {
    char header[sizeof Header];
    const qint64 n = streamio::ReadFull(Source, header, sizeof header);
    if (n != qint64(sizeof header) || std::memcmp(header, Header, sizeof Header) != 0) return;
    Run(Source, Dest, &TLZCoder::LZUnPack);
}

std::uint32_t CRC(const std::uint8_t* Data, int LastIndex) {
    if (LastIndex < 0) return 0;
    return UpdateCrc32Buf(0, Data, std::uint32_t(LastIndex) + 1);
}
