#pragma once
// Registers the engine's own object classes (memo, picture, line, shape,
// rich text) under their class names.
class TfrObjectRegistry;

void registerBuiltinObjects(TfrObjectRegistry& registry);
