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
#include <utility>
#include <vector>

namespace {

constexpr int N = 4096;       // ring buffer
constexpr int F = 18;         // longest match
constexpr int Threshold = 2;  // a match of this length or less goes out as literals
constexpr int Nil = N;        // no node
constexpr int SplayDepth = 30;
constexpr char Header[3] = {'L', 'Z', 'H'};

using Node = std::uint16_t; // ring positions, Nil and the root slots all fit

// Bytes 1..F-1 of a string (byte 0 picks its tree): bytes 1..16 as one number that orders as
// the bytes do, so that a tree walk learns its direction from one comparison instead of a search
// for the first differing byte and a load that depends on it; byte 17 apart, as strings that agree
// up to it are rare.
struct TTail {
    unsigned __int128 head;
    std::uint8_t last;

    explicit TTail(const std::uint8_t* s)
        : head(static_cast<unsigned __int128>(qFromBigEndian<std::uint64_t>(s + 1)) << 64 |
               qFromBigEndian<std::uint64_t>(s + 9)),
          last(s[F - 1]) {}

    // The length of the prefix shared with a string of the same tree whose head differs (1..16).
    int CommonLength(const TTail& o) const {
        const unsigned __int128 x = head ^ o.head;
        const auto high = std::uint64_t(x >> 64), low = std::uint64_t(x);
        return high != 0 ? 1 + std::countl_zero(high) / 8 : 9 + std::countl_zero(low) / 8;
    }
};

} // namespace

// The buffers and the tables of one coder. Tree nodes are ring positions 0..N-1; the 256 roots,
// one per first byte, are the right children of the slots N+1..N+256. A node's two children sit
// side by side (left, then right): a walk loads both with the node's string and picks one without
// a branch.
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
    int nextMatchPosition = 0, nextMatchLength = 0;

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

    // An insert under way: next is the node to visit, slot the child link r takes if next is Nil.
    struct TWalk {
        TTail key;
        int r, next, slot;
        int visited = 0, bestLength = 0, bestPosition = 0;
    };

    TWalk BeginInsert(int r) {
        lson(r) = rson(r) = Nil;
        const int slot = 2 * (N + 1 + ring[r]) + 1;
        return TWalk{TTail(&ring[r]), r, sons[slot], slot};
    }

    // Notes that p shares i bytes with the key: the match is the first node on the path that
    // shares the most.
    static void Consider(TWalk& w, int p, int i) {
        if (i > w.bestLength) {
            w.bestLength = i;
            w.bestPosition = p;
        }
    }

    // The children of p, left and right, in one load, so that picking one waits for no second
    // load.
    static std::pair<int, int> Sons(const Node* son, int p) {
        std::uint32_t both;
        std::memcpy(&both, son + 2 * p, sizeof both);
        const int low = int(both & 0xFFFF), high = int(both >> 16);
        if constexpr (std::endian::native == std::endian::little) return {low, high};
        else return {high, low};
    }

    // Walks on from where w stands and places r. With WantMatch it also leaves the longest match
    // among the strings in the tree in w; only the last insert before an item goes out needs it.
    // w is taken and given back by value so that it stays in registers.
    template <bool WantMatch>
    TWalk FinishInsert(TWalk w) {
        const Node* const son = sons.data();
        const std::uint8_t* const bytes = ring.data();
        while (w.next != Nil) {
            const int p = w.next;
            const auto [left, right] = Sons(son, p);
            const TTail tail(bytes + p);
            ++w.visited;
            bool toRight;
            if (tail.head != w.key.head) [[likely]] {
                toRight = w.key.head > tail.head;
                if constexpr (WantMatch) Consider(w, p, w.key.CommonLength(tail));
            } else if (tail.last != w.key.last) {
                toRight = w.key.last > tail.last;
                if constexpr (WantMatch) Consider(w, p, F - 1);
            } else {
                // The same string: the newer one takes its place.
                w.bestPosition = p;
                w.bestLength = F;
                ReplaceNode(p, w.r);
                SplayIfDeep(w);
                return w;
            }
            w.slot = 2 * p + toRight;
            w.next = toRight ? right : left;
        }
        sons[w.slot] = Node(w.r);
        dad[w.r] = Node(w.slot / 2);
        SplayIfDeep(w);
        return w;
    }

    void SplayIfDeep(const TWalk& w) {
        if (w.visited >= SplayDepth) Splay(w.r);
    }

    template <bool WantMatch>
    void InsertNode(int r) {
        const TWalk w = FinishInsert<WantMatch>(BeginInsert(r));
        matchPosition = w.bestPosition;
        matchLength = w.bestLength;
    }

    // Inserts a and b, which go to different trees, walking both node by node side by side so
    // that the waits for memory of one overlap those of the other. Leaves a's match as the match
    // and b's in nextMatch.
    template <bool WantMatchA, bool WantMatchB>
    void InsertTwo(int a, int b) {
        TWalk x = BeginInsert(a), y = BeginInsert(b);
        const Node* const son = sons.data();
        const std::uint8_t* const bytes = ring.data();
        while ((x.next != Nil) & (y.next != Nil)) {
            const int p = x.next, q = y.next;
            const auto [pLeft, pRight] = Sons(son, p);
            const auto [qLeft, qRight] = Sons(son, q);
            const TTail pTail(bytes + p), qTail(bytes + q);
            // A node that agrees up to byte 16 needs byte 17: each walk goes on alone from here.
            if ((pTail.head == x.key.head) | (qTail.head == y.key.head)) [[unlikely]] break;
            const bool pToRight = x.key.head > pTail.head, qToRight = y.key.head > qTail.head;
            if constexpr (WantMatchA) Consider(x, p, x.key.CommonLength(pTail));
            if constexpr (WantMatchB) Consider(y, q, y.key.CommonLength(qTail));
            ++x.visited;
            ++y.visited;
            x.slot = 2 * p + pToRight;
            y.slot = 2 * q + qToRight;
            x.next = pToRight ? pRight : pLeft;
            y.next = qToRight ? qRight : qLeft;
        }
        x = FinishInsert<WantMatchA>(x);
        y = FinishInsert<WantMatchB>(y);
        matchPosition = x.bestPosition;
        matchLength = x.bestLength;
        nextMatchPosition = y.bestPosition;
        nextMatchLength = y.bestLength;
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

    // Byte c enters the ring at s, and its copy past the end that strings near the end read.
    void Enter(int s, std::uint8_t c) {
        ring[s] = c;
        if (s < F - 1) ring[s + N] = c;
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

        // The steps (the oldest string leaves, a byte enters, the string at the new r goes in) go
        // two at a time where the two inserts touch different trees; the second may then be the
        // first step of the next item, done ahead.
        bool aheadDone = false;
        do {
            if (matchLength > len) matchLength = len;
            if (matchLength <= Threshold) {
                matchLength = 1;
                group[0] |= mask;
                group[groupSize++] = ring[aheadDone ? (r - 1) & (N - 1) : r];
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
            if (aheadDone) {
                aheadDone = false;
                i = 1;
                matchPosition = nextMatchPosition;
                matchLength = nextMatchLength;
            }
            while (i < lastMatchLength) {
                const int a = (r + 1) & (N - 1), b = (r + 2) & (N - 1), t = (s + 1) & (N - 1);
                // Two steps at once keep the order of the tree operations that matter: the inserts
                // of a and b touch different trees, and t, which leaves before a goes in, is in
                // none or in another tree than a's.
                if (inSize - inPos >= 2 && ring[a] != ring[b] && (dad[t] == Nil || ring[t] != ring[a])) {
                    DeleteNode(s);
                    Enter(s, static_cast<std::uint8_t>(in[inPos++]));
                    DeleteNode(t);
                    Enter(t, static_cast<std::uint8_t>(in[inPos++]));
                    s = (s + 2) & (N - 1);
                    r = b;
                    if (i + 1 == lastMatchLength) {
                        InsertTwo<true, true>(a, b);
                        aheadDone = true;
                    } else if (i + 2 == lastMatchLength) {
                        InsertTwo<false, true>(a, b);
                        matchPosition = nextMatchPosition;
                        matchLength = nextMatchLength;
                    } else {
                        InsertTwo<false, false>(a, b);
                    }
                    i += 2;
                    continue;
                }
                const int c = GetByte();
                DeleteNode(s);
                if (c >= 0) Enter(s, static_cast<std::uint8_t>(c));
                s = (s + 1) & (N - 1);
                r = a;
                // Once the input has ended, the look-ahead shrinks by one each step.
                if (c >= 0 || --len) {
                    if (++i == lastMatchLength) InsertNode<true>(r);
                    else InsertNode<false>(r);
                } else {
                    ++i;
                }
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
