/*
 * Fills an object registry with factories for the engine's five own view classes, keyed by class
 * name so a stored report can recreate each object from its name.
 */
#include "reports/engine/TfrBuiltinObjects.h"

#include "reports/engine/TfrLineView.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrPictureView.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TfrShapeView.h"

// Runs from the registry's constructor; registerObject assigns into its map, so a later
// registration under one of these names replaces the built-in factory.
void registerBuiltinObjects(TfrObjectRegistry& registry)
{
    registry.registerObject(QStringLiteral("TfrMemoView"), [] { return std::make_unique<TfrMemoView>(); });
    registry.registerObject(QStringLiteral("TfrPictureView"), [] { return std::make_unique<TfrPictureView>(); });
    registry.registerObject(QStringLiteral("TfrLineView"), [] { return std::make_unique<TfrLineView>(); });
    registry.registerObject(QStringLiteral("TfrShapeView"), [] { return std::make_unique<TfrShapeView>(); });
    registry.registerObject(QStringLiteral("TfrRichView"), [] { return std::make_unique<TfrRichView>(); });
}
