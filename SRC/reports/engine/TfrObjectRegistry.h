#pragma once
// Report object classes by name. The engine's own classes (memo, picture,
// line, shape, rich text) are registered when the registry is first used;
// every add-in class registers itself explicitly at start-up, before any
// template is loaded or prepared:
//
//     frRegisterObject("TfrTrendView", [] { return std::make_unique<TfrTrendView>(); });
//
// and is then created by name, by a report form in place of a placeholder
// memo or by the template loader for an object of that class:
//
//     auto view = frCreateObject(TfrView::kTypeAddIn, "TfrTrendView");
//     view->setName("BPMTrendGraphic");
//     view->setBand(memo->band());
//     view->setBounds(memo->x(), memo->y(), memo->width(), memo->height());
//     page->addObject(std::move(view));
//
// An unknown class name fails with EClassNotFound.
#include "platform/base/Errors.h"
#include "reports/engine/TfrView.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class EClassNotFound : public ETextError {
public:
    explicit EClassNotFound(const QString& className);
};

class TfrObjectRegistry {
public:
    using TFactory = std::function<std::unique_ptr<TfrView>()>;

    static TfrObjectRegistry& instance();

    // Registering a name again replaces its factory.
    void registerObject(const QString& className, TFactory factory);
    bool isRegistered(const QString& className) const;
    std::unique_ptr<TfrView> create(const QString& className) const;

private:
    TfrObjectRegistry();
    std::map<QString, TFactory> factories;
};

void frRegisterObject(const QString& className, TfrObjectRegistry::TFactory factory);
// type is the object type byte (TfrView::kTypeAddIn for add-ins); the class
// name alone decides what is made.
std::unique_ptr<TfrView> frCreateObject(int type, const QString& className);
