#pragma once
// A dataset whose records the report's owner produces: the engine calls
// first when a band begins iterating it, eof before each record and next
// after each record. Without an eof handler it has exactly one record.
#include <QString>

#include <functional>

class TfrUserDataset {
public:
    explicit TfrUserDataset(QString name = {}) : datasetName(std::move(name)) {}

    const QString& name() const { return datasetName; }
    void setName(const QString& name) { datasetName = name; }

    std::function<void()> onFirst;
    std::function<void()> onNext;
    std::function<void(bool& eof)> onCheckEOF;

    void first()
    {
        served = 0;
        if (onFirst) onFirst();
    }
    void next()
    {
        ++served;
        if (onNext) onNext();
    }
    bool eof()
    {
        if (!onCheckEOF) return served >= 1;
        bool end = false;
        onCheckEOF(end);
        return end;
    }

private:
    QString datasetName;
    int served = 0;
};
