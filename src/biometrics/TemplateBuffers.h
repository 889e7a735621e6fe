#pragma once

#include "biometrics/engine/Matcher.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <memory>
#include <vector>

namespace biometrics {

// Kept for matching: null when the stored bytes were no template of ours, which then
// never matches.
using Prepared = std::shared_ptr<const engine::PreparedTemplate>;

// One local template of BufferDigitais, with what tells whether its row of Biometrics still
// holds it: the row's Index and the digest of the template bytes loaded.
struct BufferEntry
{
    Prepared prepared;
    QString identificador;
    qint32 Index = 0;
    QByteArray digest = {};
};

// One fingerprint of another unit (BufferDigitaisIntegracao), as the other units' loader
// fills it.
struct DigitalIntegracao
{
    Prepared prepared;
    QString codaluno;    // empty for a personal trainer
    QString codpersonal; // empty for a member
    QString id_Sede;
    QString Nome;
    QDate vcto; // invalid when the remote value was no date
    QString nome_sede;
    QString plano;
    QString senha;
    QByteArray digest = {}; // of the template bytes, to find its row again
};

// A buffer that grows at its end and is searched from snapshots: entries are kept in
// chunks that a snapshot shares, so a snapshot never sees entries added or removed after
// it was taken, and never loses the ones it has.
template<typename Entry>
class ChunkedBuffer
{
public:
    static constexpr int ChunkSize = 2000;
    using Chunk = std::vector<Entry>;

    class Snapshot
    {
    public:
        int size() const { return m_size; }
        const Entry &at(int index) const { return (*m_chunks[size_t(index / ChunkSize)])[size_t(index % ChunkSize)]; }

    private:
        friend class ChunkedBuffer;
        std::vector<std::shared_ptr<const Chunk>> m_chunks;
        int m_size = 0;
    };

    int size() const { return m_size; }
    const Entry &at(int index) const { return (*m_chunks[size_t(index / ChunkSize)])[size_t(index % ChunkSize)]; }

    void append(Entry entry)
    {
        if (m_size % ChunkSize == 0) {
            m_chunks.push_back(std::make_shared<Chunk>());
            m_chunks.back()->reserve(ChunkSize);
        } else if (m_chunks.back().use_count() > 1) {
            // A snapshot holds the last chunk: it keeps its copy, we grow our own.
            m_chunks.back() = std::make_shared<Chunk>(*m_chunks.back());
        }
        m_chunks.back()->push_back(std::move(entry));
        ++m_size;
    }

    // The entry at index, in place: snapshots taken before keep the one they saw.
    void replace(int index, Entry entry)
    {
        std::shared_ptr<Chunk> &chunk = m_chunks[size_t(index / ChunkSize)];
        if (chunk.use_count() > 1)
            chunk = std::make_shared<Chunk>(*chunk);
        (*chunk)[size_t(index % ChunkSize)] = std::move(entry);
    }

    void clear()
    {
        m_chunks.clear();
        m_size = 0;
    }

    Snapshot snapshot() const
    {
        Snapshot snapshot;
        snapshot.m_chunks.assign(m_chunks.begin(), m_chunks.end());
        snapshot.m_size = m_size;
        return snapshot;
    }

private:
    std::vector<std::shared_ptr<Chunk>> m_chunks;
    int m_size = 0;
};

using BufferDigitais = ChunkedBuffer<BufferEntry>;
using BufferDigitaisIntegracao = ChunkedBuffer<DigitalIntegracao>;

// Template bytes from a table or another unit, prepared once; null (and a reason) when they
// are no template of ours.
Prepared prepareStored(const QByteArray &bytes, QString *refusal = nullptr);
// The digest of template bytes: equal for the same bytes only.
QByteArray templateDigest(const QByteArray &bytes);

} // namespace biometrics
