/*
 * Maps class names to factories for report objects, in one process-wide registry filled with the
 * built-in classes when first used. create throws EClassNotFound for an unknown name, an empty
 * factory or a null result.
 */
#include "reports/engine/TfrObjectRegistry.h"

#include "reports/engine/TfrBuiltinObjects.h"

EClassNotFound::EClassNotFound(const QString& className)
    : ETextError("TfrObjectRegistry::create : class " + className.toStdString() + " not found")
{
}

TfrObjectRegistry& TfrObjectRegistry::instance()
{
    // A function-local static, so the built-in classes are registered on the first call.
    static TfrObjectRegistry registry;
    return registry;
}

TfrObjectRegistry::TfrObjectRegistry() { registerBuiltinObjects(*this); }

void TfrObjectRegistry::registerObject(const QString& className, TFactory factory)
{
    // Assignment replaces any factory already held under that name.
    factories[className] = std::move(factory);
}

bool TfrObjectRegistry::isRegistered(const QString& className) const { return factories.count(className) != 0; }

std::unique_ptr<TfrView> TfrObjectRegistry::create(const QString& className) const
{
    const auto it = factories.find(className);
    // An empty std::function counts as unregistered instead of being called.
    if (it == factories.end() || !it->second) throw EClassNotFound(className);
    std::unique_ptr<TfrView> view = it->second();
    if (!view) throw EClassNotFound(className);
    return view;
}

void frRegisterObject(const QString& className, TfrObjectRegistry::TFactory factory)
{
    TfrObjectRegistry::instance().registerObject(className, std::move(factory));
}

// The integer argument is ignored; only the class name picks the factory.
std::unique_ptr<TfrView> frCreateObject(int, const QString& className)
{
    return TfrObjectRegistry::instance().create(className);
}
