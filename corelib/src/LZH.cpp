#include "corelib/LZH.h"

#include "corelib/Crc.h"
#include "StreamIO.h"

#include <variant/Exceptions.h>
#include <variant/FastPaths.h>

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
static_assert((Nil & (Nil - 1)) == 0, "a node is Nil when it has the bit of Nil");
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
    // Which half differs first may take a branch: a walk meets few strings that agree with the
    // key in eight bytes more, so the branch is well predicted, and that was faster on every kind
    // of input tried than working out both halves.
    unsigned CommonLength(const TTail& o) const {
        const unsigned __int128 x = head ^ o.head;
        const auto high = std::uint64_t(x >> 64), low = std::uint64_t(x);
        // Never 0, as the heads differ.
        const std::uint64_t first = high != 0 ? high : low;
        const unsigned highest = unsigned(63 ^ __builtin_clzll(first)) | (high != 0 ? 64U : 0U);
        return 16 - highest / 8;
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
    // What the insert of the string at each ring position found, for the item that may start
    // there: the items are chosen behind the inserts, at most a batch of steps later.
    std::vector<Node> foundPosition = std::vector<Node>(N);
    std::vector<std::uint8_t> foundLength = std::vector<std::uint8_t>(N);
    int s = 0, r = 0;

    void Start(const TLZReadProc& r, const TLZWriteProc& w) {
        read = &r;
        write = &w;
        inPos = inSize = outPos = 0;
        inputEnded = false;
        matchPosition = matchLength = 0;
    }

    // Reads the next input into the empty buffer; false once the input has ended.
    bool Refill() {
        if (inputEnded) return false;
        const int n = (*read)(in.get(), BufferSize);
        if (n <= 0) {
            inputEnded = true;
            return false;
        }
        inSize = std::min(n, BufferSize);
        inPos = 0;
        return true;
    }

    int GetByte() {
        if (inPos == inSize && !Refill()) return -1;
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

    // An insert under way: next is the node to visit, slot the child link r takes if next is Nil,
    // best the longest match so far as its length times 0x10000 plus its position.
    // Node numbers in a walk are full-width so that they index memory as they are.
    struct TWalk {
        TTail key;
        std::size_t next, slot;
        int r;
        int visited = 0;
        unsigned best = 0;

        int BestLength() const { return int(best >> 16); }
        int BestPosition() const { return int(best & 0xFFFF); }
    };

    TWalk BeginInsert(int r) {
        lson(r) = rson(r) = Nil;
        const std::size_t slot = 2 * (N + 1 + std::size_t(ring[r])) + 1;
        return TWalk{TTail(&ring[r]), sons[slot], slot, r};
    }

    // Notes that p shares i bytes with the key: the match is the first node on the path that
    // shares the most. Without a branch, as a node is the best so far as good as at random.
    static void Consider(TWalk& w, std::size_t p, unsigned i) {
        const unsigned candidate = i << 16 | unsigned(p);
        w.best = candidate > (w.best | 0xFFFF) ? candidate : w.best;
    }

    // The children of p, left and right, in one load, so that picking one waits for no second
    // load.
    static std::uint32_t Sons(const Node* son, std::size_t p) {
        std::uint32_t both;
        std::memcpy(&both, son + 2 * p, sizeof both);
        if constexpr (std::endian::native == std::endian::big) both = both >> 16 | both << 16;
        return both;
    }

    // One step down from p, whose children Sons loaded: to the right where the key orders after
    // p's string, and slot becomes the link taken. Without a branch, as the direction is as good
    // as random.
    static std::size_t Down(const TTail& key, const TTail& tail, std::uint32_t both, std::size_t p,
                            std::size_t& slot) {
        slot = 2 * p;
#if defined(VORNA_X86_64_PATHS) && defined(__GNUC__)
        return DownByCarry(key, tail, both, slot);
#else
        return DownPlain(key, tail, both, slot);
#endif
    }

    static std::size_t DownPlain(const TTail& key, const TTail& tail, std::uint32_t both, std::size_t& slot) {
        const bool toRight = key.head > tail.head;
        slot += toRight;
        return toRight ? both >> 16 : both & 0xFFFF;
    }

#if defined(VORNA_X86_64_PATHS) && defined(__GNUC__)
    // DownPlain, with the comparison feeding a conditional move straight from its carry: the
    // shortest path from one node's load to the next, which compilers do not find on their own.
    // The only assembly of the packer; a build with the plain paths takes DownPlain, and the
    // reference packer's tests pin both to the same bytes.
    static std::size_t DownByCarry(const TTail& key, const TTail& tail, std::uint32_t both, std::size_t& slot) {
        std::size_t left = both & 0xFFFF;
        const std::size_t right = both >> 16;
        auto tailHigh = std::uint64_t(tail.head >> 64);
        const auto tailLow = std::uint64_t(tail.head), keyHigh = std::uint64_t(key.head >> 64),
                   keyLow = std::uint64_t(key.head);
        asm("cmp %[keyLow], %[tailLow]\n\t"
            "sbb %[keyHigh], %[tailHigh]\n\t"
            "cmovb %[right], %[left]\n\t"
            "adc $0, %[slot]"
            : [left] "+r"(left), [tailHigh] "+r"(tailHigh), [slot] "+r"(slot)
            : [tailLow] "r"(tailLow), [keyLow] "rm"(keyLow), [keyHigh] "rm"(keyHigh), [right] "r"(right)
            : "cc");
        return left;
    }
#endif

    // Walks on from where w stands and places r. With WantMatch it also leaves the longest match
    // among the strings in the tree in w; the inserts before the first byte need none.
    // w is taken and given back by value so that it stays in registers.
    template <bool WantMatch>
    TWalk FinishInsert(TWalk w) {
        const Node* const son = sons.data();
        const std::uint8_t* const bytes = ring.data();
        while (w.next != Nil) {
            const std::size_t p = w.next;
            const std::uint32_t sons2 = Sons(son, p);
            const TTail tail(bytes + p);
            ++w.visited;
            if (tail.head != w.key.head) [[likely]] {
                if constexpr (WantMatch) Consider(w, p, w.key.CommonLength(tail));
                w.next = Down(w.key, tail, sons2, p, w.slot);
                continue;
            }
            if (tail.last != w.key.last) {
                const bool toRight = w.key.last > tail.last;
                if constexpr (WantMatch) Consider(w, p, unsigned(F - 1));
                w.slot = 2 * p + toRight;
                w.next = toRight ? sons2 >> 16 : sons2 & 0xFFFF;
            } else {
                // The same string: the newer one takes its place.
                w.best = unsigned(F) << 16 | unsigned(p);
                ReplaceNode(int(p), w.r);
                SplayIfDeep(w);
                return w;
            }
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
        matchPosition = w.BestPosition();
        matchLength = w.BestLength();
    }

    // Walks x and y node by node side by side, so that the waits for memory of one overlap
    // those of the other, until one of them reaches its place or a node that agrees with it up to
    // byte 16 (which needs byte 17: that walk goes on alone). Answers which: bit 0 x, bit 1 y.
    // Both go down one level a step, so one count serves both.
    int WalkTwo(TWalk& x, TWalk& y) {
        const Node* const son = sons.data();
        const std::uint8_t* const bytes = ring.data();
        int steps = 0;
        const auto ended = [&](bool xEnded, bool yEnded) {
            x.visited += steps;
            y.visited += steps;
            return int(xEnded) | int(yEnded) << 1;
        };
        for (;;) {
            const std::size_t p = x.next, q = y.next;
            if (((p | q) & Nil) != 0) [[unlikely]]
                return ended(p == Nil, q == Nil);
            const std::uint32_t pSons = Sons(son, p), qSons = Sons(son, q);
            const TTail pTail(bytes + p), qTail(bytes + q);
            const bool pSame = pTail.head == x.key.head, qSame = qTail.head == y.key.head;
            if (pSame | qSame) [[unlikely]]
                return ended(pSame, qSame);
            Consider(x, p, x.key.CommonLength(pTail));
            Consider(y, q, y.key.CommonLength(qTail));
            ++steps;
            x.next = Down(x.key, pTail, pSons, p, x.slot);
            y.next = Down(y.key, qTail, qSons, q, y.slot);
        }
    }

    // Ends the walk of w and keeps what it found for the item that may start at w.r.
    void Finish(const TWalk& w) {
        const TWalk done = FinishInsert<true>(w);
        foundPosition[done.r] = Node(done.BestPosition());
        foundLength[done.r] = std::uint8_t(done.BestLength());
    }

    // One step: the oldest string leaves its tree, the next input byte enters the ring, and the
    // walk of the string that byte completes begins.
    TWalk BeginStep() {
        DeleteNode(s);
        Enter(s, static_cast<std::uint8_t>(in[inPos++]));
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        return BeginInsert(r);
    }

    // Whether the next step works on the tree with first byte t: the string that leaves may be
    // in it, the one that goes in goes into its own. Worked out whole, with no branch per test.
    bool NextStepTouches(int t) const {
        return (int(dad[s] != Nil) & int(ring[s] == t)) | int(ring[(r + 1) & (N - 1)] == t);
    }

    // Runs count steps on the input buffer with two inserts in flight: as soon as one walk ends
    // the next step starts, unless it works on the tree of the walk still under way, which then
    // ends first. Steps on different trees commute, so the trees end as the steps one by one
    // leave them.
    void Steps(int count) {
        if (count == 0) return;
        TWalk a = BeginStep(); // the older walk in flight
        --count;
        for (;;) {
            if (count == 0) {
                Finish(a);
                return;
            }
            if (NextStepTouches(ring[a.r])) {
                Finish(a);
                a = BeginStep();
                --count;
                continue;
            }
            TWalk b = BeginStep();
            --count;
            const int ended = WalkTwo(a, b);
            if (ended & 1) Finish(a);
            if (ended & 2) Finish(b);
            if (ended == 3) {
                if (count == 0) return;
                a = BeginStep();
                --count;
            } else if (ended == 1) {
                a = b;
            }
        }
    }

    // The newer string r takes the place of p, which holds the same 18 bytes.
    void ReplaceNode(int p, int r) {
        dad[r] = dad[p];
        lson(r) = lson(p);
        rson(r) = rson(p);
        dad[lson(p)] = r;
        dad[rson(p)] = r;
        Relink(dad[p], p, r);
        dad[p] = Nil;
    }

    // Makes the link of parent that leads to p lead to q. Picked without a branch, as which side
    // p hangs on is as good as random.
    void Relink(int parent, int p, int q) {
        sons[2 * parent + (rson(parent) == p)] = Node(q);
    }

    void DeleteNode(int p) {
        const int parent = dad[p];
        if (parent == Nil) return;
        const int left = lson(p), right = rson(p);
        // With one child or none that child, or Nil, takes the place of p (worked out without a
        // branch, as the cases come at random).
        int q = left ^ right ^ Nil;
        if ((left != Nil) & (right != Nil)) {
            // With two, the rightmost node of the left subtree.
            q = left;
            if (rson(q) != Nil) {
                do {
                    q = rson(q);
                } while (rson(q) != Nil);
                rson(dad[q]) = lson(q);
                dad[lson(q)] = dad[q];
                lson(q) = left;
                dad[left] = q;
            }
            rson(q) = right;
            dad[right] = q;
        }
        dad[q] = parent;
        Relink(parent, p, q);
        dad[p] = Nil;
    }

    // Byte c enters the ring at s, and its copy past the end that strings near the end read.
    void Enter(int s, std::uint8_t c) {
        ring[s] = c;
        if (s < F - 1) ring[s + N] = c;
    }

    // Keeps what the plain insert of r found, the match cut to the len bytes left.
    void Found(int len) {
        foundPosition[r] = Node(matchPosition);
        foundLength[r] = std::uint8_t(std::min(matchLength, len));
    }

    // The groups of items that start before position end (counted from the first input byte):
    // a reference where the insert there found more than Threshold bytes, else a literal.
    struct TItems {
        std::uint8_t group[17] = {};
        int groupSize = 1;
        std::uint8_t mask = 1;
        long long at = 0;
        int ringAt = N - F;
    };

    void PutItems(TItems& items, long long end) {
        while (items.at < end) {
            const int at = items.ringAt;
            int length = foundLength[at];
            if (length <= Threshold) {
                length = 1;
                items.group[0] |= items.mask;
                items.group[items.groupSize++] = ring[at];
            } else {
                const int position = foundPosition[at];
                items.group[items.groupSize++] = static_cast<std::uint8_t>(position);
                items.group[items.groupSize++] =
                    static_cast<std::uint8_t>(((position >> 4) & 0xF0) | (length - (Threshold + 1)));
            }
            items.mask = static_cast<std::uint8_t>(items.mask << 1);
            if (items.mask == 0) {
                for (int i = 0; i < items.groupSize; ++i)
                    PutByte(items.group[i]);
                items.group[0] = 0;
                items.groupSize = 1;
                items.mask = 1;
            }
            items.at += length;
            items.ringAt = (at + length) & (N - 1);
        }
    }

    // Every input byte is a step (the oldest string leaves, the byte enters, the string it
    // completes goes in), and every string's match is kept; the items are then chosen among
    // them. Which insert an item needs depends on the items before it, but the trees do not, so
    // the steps can run ahead of the items and overlap freely.
    void Pack() {
        std::fill(ring.begin(), ring.end(), 0);
        InitTrees();
        s = 0;
        r = N - F;

        int len = 0;
        for (int c; len < F && (c = GetByte()) >= 0; ++len) ring[r + len] = static_cast<std::uint8_t>(c);
        if (len == 0) return;
        for (int i = 1; i <= F; ++i) InsertNode<false>(r - i);
        InsertNode<true>(r);
        Found(len);

        // Items are chosen after each batch of steps, while the ring still holds their bytes.
        constexpr int Batch = 2048;
        TItems items;
        long long steps = 1;
        while (inPos < inSize || Refill()) {
            const int count = std::min(inSize - inPos, Batch);
            Steps(count);
            steps += count;
            PutItems(items, steps);
        }
        // The input has ended: the look-ahead shrinks by one each step.
        for (;;) {
            DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len == 0) break;
            InsertNode<true>(r);
            Found(len);
            ++steps;
        }
        PutItems(items, steps);
        for (int i = 0; i < items.groupSize; ++i)
            PutByte(items.group[i]);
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
