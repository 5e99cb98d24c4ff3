// Anchor of the Qt platform layer library: keeps the target valid while the
// layer's classes are being added.
namespace orvanta::qtplatform {
int layerVersion() { return 1; }
}
