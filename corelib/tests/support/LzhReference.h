/*
 * Packs bytes into literals and references to earlier text in a 4096-byte ring. Strings of 18
 * bytes starting at ring positions are kept in binary search trees, one per first byte; inserting
 * the string at the current position also finds its longest match. Run writes that match or a
 * literal, then slides the window, deleting each string before its first byte is overwritten. The
 * first of several equally long matches met wins, so the shape of the trees, and with it every
 * rotation, can affect the output.
 */
#pragma once
// The packer as first written, kept plain: one string compared byte by byte per tree node, in
// memory. Faster packers must choose the very same references, so tests compare their bytes
// with these.

#include <QByteArray>
#include <cstdint>
#include <vector>

class LzhReference {
public:
    // The packed body (without "LZH") of data.
    static QByteArray Pack(const QByteArray& data) {
        LzhReference coder(data);
        coder.Run();
        return coder.m_out;
    }

private:
    static constexpr int N = 4096, F = 18, Threshold = 2, Nil = N, SplayDepth = 30;

    explicit LzhReference(const QByteArray& data) : m_in(data) {}

    int GetByte() { return m_at < m_in.size() ? std::uint8_t(m_in[m_at++]) : -1; }

    // Lifts x above its parent p, keeping the string order. A g above N is a root slot, which has
    // an rson entry but no lson entry, so that test must come first.
    void Rotate(int x) {
        const int p = dad[x], g = dad[p];
        if (lson[p] == x) {
            lson[p] = rson[x];
            if (rson[x] != Nil) dad[rson[x]] = p;
            rson[x] = p;
        } else {
            rson[p] = lson[x];
            if (lson[x] != Nil) dad[lson[x]] = p;
            lson[x] = p;
        }
        dad[p] = x;
        dad[x] = g;
        if (g > N || rson[g] == p) rson[g] = x;
        else lson[g] = x;
    }

    void Splay(int x) {
        while (dad[x] < N) {
            const int p = dad[x], g = dad[p];
            if (g > N) {
                Rotate(x);
            } else if ((lson[p] == x) == (lson[g] == p)) {
                Rotate(p);
                Rotate(x);
            } else {
                Rotate(x);
                Rotate(x);
            }
        }
    }

    // Leaves the match in matchPosition and matchLength, reset on each call. The tree is chosen by
    // the first byte, so comparing starts at 1; cmp starts at 1 because a root slot only has a
    // right child.
    void InsertNode(int r) {
        int cmp = 1, p = N + 1 + ring[r], visited = 0;
        matchPosition = matchLength = 0;
        lson[r] = rson[r] = Nil;
        for (;;) {
            int& child = cmp >= 0 ? rson[p] : lson[p];
            if (child == Nil) {
                child = r;
                dad[r] = p;
                break;
            }
            p = child;
            ++visited;
            int i = 1;
            while (i < F && ring[r + i] == ring[p + i]) ++i;
            cmp = i < F ? ring[r + i] - ring[p + i] : 0;
            if (i > matchLength) {
                matchPosition = p;
                matchLength = i;
                if (i >= F) {
                    // All 18 bytes are equal, so the new string takes the old one's place; the
                    // newer position stays in the window longer.
                    ReplaceNode(p, r);
                    break;
                }
            }
        }
        if (visited >= SplayDepth) Splay(r);
    }

    void ReplaceNode(int p, int r) {
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = r;
        // A missing child is Nil, so this may write dad[Nil]; dad has N + 1 entries to allow it.
        dad[rson[p]] = r;
        if (rson[dad[p]] == p) rson[dad[p]] = r;
        else lson[dad[p]] = r;
        dad[p] = Nil;
    }

    void DeleteNode(int p) {
        // Not in a tree: never inserted, or already displaced by ReplaceNode.
        if (dad[p] == Nil) return;
        int q;
        if (rson[p] == Nil) {
            q = lson[p];
        } else if (lson[p] == Nil) {
            q = rson[p];
        } else {
            // With two children, the largest string of the left subtree takes p's place, which
            // keeps the order.
            q = lson[p];
            if (rson[q] != Nil) {
                do {
                    q = rson[q];
                } while (rson[q] != Nil);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = q;
            }
            rson[q] = rson[p];
            dad[rson[p]] = q;
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p) rson[dad[p]] = q;
        else lson[dad[p]] = q;
        dad[p] = Nil;
    }

    void Run() {
        for (int i = N + 1; i <= N + 256; ++i) rson[i] = Nil;
        for (int i = 0; i < N; ++i) dad[i] = Nil;
        std::uint8_t group[17] = {};
        int groupSize = 1, s = 0, r = N - F, len = 0;
        std::uint8_t mask = 1;
        for (int c; len < F && (c = GetByte()) >= 0; ++len) ring[r + len] = std::uint8_t(c);
        if (len == 0) return;
        // The strings before the data begin with the ring's initial zeros, so early references may
        // point there. The string at r goes in last, so that the match found is its own.
        for (int i = 1; i <= F; ++i) InsertNode(r - i);
        InsertNode(r);
        do {
            // Near the end of the input the comparison runs past the valid bytes, so the match is
            // cut to what is left.
            if (matchLength > len) matchLength = len;
            if (matchLength <= Threshold) {
                matchLength = 1;
                group[0] |= mask;
                group[groupSize++] = ring[r];
            } else {
                group[groupSize++] = std::uint8_t(matchPosition);
                // The high four position bits share a byte with the length less 3. Position 4078
                // (0xFEE) with length 5 gives 0xEE, 0xF2.
                group[groupSize++] = std::uint8_t(((matchPosition >> 4) & 0xF0) | (matchLength - (Threshold + 1)));
            }
            mask = std::uint8_t(mask << 1);
            if (mask == 0) {
                m_out.append(reinterpret_cast<const char*>(group), groupSize);
                group[0] = 0;
                groupSize = 1;
                mask = 1;
            }
            // InsertNode overwrites matchLength, so the number of bytes to advance is saved first.
            const int last = matchLength;
            int i = 0;
            for (int c; i < last && (c = GetByte()) >= 0; ++i) {
                DeleteNode(s);
                ring[s] = std::uint8_t(c);
                // The first 17 bytes are mirrored past the end, so a string starting near position
                // 4095 can be compared without wrapping.
                if (s < F - 1) ring[s + N] = std::uint8_t(c);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                InsertNode(r);
            }
            // The input has run out: the window still advances, but the lookahead shrinks and
            // nothing is inserted once it is empty.
            for (; i < last; ++i) {
                DeleteNode(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len) InsertNode(r);
            }
        } while (len > 0);
        // After a multiple of eight items the group holds just its flag byte, so a single zero
        // byte ends the body.
        m_out.append(reinterpret_cast<const char*>(group), groupSize);
    }

    const QByteArray& m_in;
    qsizetype m_at = 0;
    QByteArray m_out;
    std::vector<std::uint8_t> ring = std::vector<std::uint8_t>(N + F - 1);
    std::vector<int> lson = std::vector<int>(N + 1), rson = std::vector<int>(N + 257), dad = std::vector<int>(N + 1);
    int matchPosition = 0, matchLength = 0;
};
