// Feeds arbitrary bytes to the block decoder, to the variant reader and to a serving
// connection: they must read whole blocks and values, or raise an error of the system, never
// crash or over-read; what reads back writes again to the same value.

#include "rpc/DispatchObject.h"
#include "rpc/RpcConnection.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Takes what the connection answers; nothing ever arrives.
class SinkTransport : public IBlockTransport {
public:
    void Send(const TDataBlock& block) override { (void)block.ToBytes(); }
    std::optional<TDataBlock> Receive(int) override { throw ERpcConnectionError(QStringLiteral("closed")); }
    bool IsConnected() const override { return open; }
    void Close() override { open = false; }
    bool open = true;
};

const TRpcClassRegistry& Classes() {
    static TRpcClassRegistry registry;
    static const bool registered = [] {
        registry.Register({QStringLiteral("f.O"), TGUID{}, true, [] {
                               auto o = std::make_shared<TDispatchObject>();
                               o->AddMethod(1, QStringLiteral("M"), [](TDispCall& c) {
                                   for (int i = 0; i < c.Count(); ++i)
                                       if (c.IsByRef(i)) c[i] = Variant(i);
                                   return Variant(c.Count());
                               });
                               return o;
                           }});
        return true;
    }();
    (void)registered;
    return registry;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TBlockDecoder decoder(1 << 20);
        decoder.Feed(bytes);
        TRpcConnectionOptions options;
        options.classes = &Classes();
        auto server = TRpcConnection::Create(std::make_unique<SinkTransport>(), options);
        // Object 1 exists, so that invoke bodies reach the member.
        server->Interpret(TDataBlock::Call(asCreateObject, [] {
            TVariantWriter w;
            w.WriteVariant(Variant(QStringLiteral("f.O")));
            return w.Take();
        }()));
        while (auto b = decoder.Next())
            server->Interpret(*b);
    } catch (const Exception&) {
    }
    try {
        TVariantReader reader(bytes);
        while (!reader.AtEnd()) {
            bool byRef = false;
            TVarType refType = varVariant;
            const Variant v = reader.ReadVariant(byRef, refType);
            TVariantWriter writer;
            writer.WriteVariant(v);
            const QByteArray again = writer.Take();
            TVariantReader second(again);
            if (!second.ReadVariant().Identical(v) || !second.AtEnd()) std::abort();
        }
    } catch (const EDataBlockError&) {
    } catch (const EVariantError&) {
    }
    return 0;
}
