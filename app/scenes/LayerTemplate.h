#pragma once
// The tunnel-layer template that GameManager::SpawnTunnelLayers instantiates
// (its `layerMould`). One layer is 4 units long; the game tilts each new
// layer by −89.98° about x, so the template's local +y runs along the
// tunnel (world −z, the machine's driving direction) and local +z is up.
//
// Layer tree (child order matters: TunnelLayer::SetMaterial walks it by index):
//   "TunnelLayer"      TunnelLayer, BuildLayer, trigger BoxCollider (the drill's contact)
//     0 "Shell"        the part SetMaterial recolours
//         0 "Arc"          MeshRenderer (skin)                      -> TunnelLayer.arc
//         1 "ArcPanels"    "Panel (0..3)", MeshRenderer each (skin); "Panel (3)" is the solid floor
//         2 "ArcRocks"     rocks on the arch                         -> TunnelLayer.arcRocks
//     1 "FakeLayer"    FakeLayer, trigger BoxCollider, MeshRenderer -> TunnelLayer.fakeLayer
//     2 "FakeLayerPath" SplinePath, first follower: "FakeLayer"     -> TunnelLayer.fakeLayerSpline
//     3 "DirtRocks"                                                 -> TunnelLayer.dirtRocks
//     4 "Rocks"        ParticleSystem                               -> TunnelLayer.rocks
//     5 "CountText"    TextMesh                                     -> TunnelLayer.countText
//     6 "BuildSpot"    trigger BoxCollider (the machine's build contact)
//     7 "WallDebris"   "Cylinder.087 (0..1)": loose pieces, kinematic Rigidbody -> BuildLayer.wallDebris
//     8 "Plataform"    "Plataform (0..3)", off                      -> BuildLayer.plataform
//     9 "Rails"        "Rail (0..3)", off                           -> BuildLayer.rails
//    10 "WallsSide_1"  "Wall (0..3)", off                           -> BuildLayer.wallsSide_1
//    11 "WallsSide_2"  "Wall (0..3)", off                           -> BuildLayer.wallsSide_2
//    12 "Props"        "PropsA (0..1)", "PropsB (0..1)": Animator ("Entry"), off,
//                      with off prop meshes as children         -> BuildLayer.propParents_A/_B
//    13 "LevelParts"   "Level_A (0..1)" .. "Level_E (0..1)", off    -> BuildLayer.level_A .. level_E
//    14 "Bridges"      "BridgeSpan" / "Bridge (0..2)": kinematic Rigidbody, BoxCollider;
//                      three levels under the layer root, released by its own rock face
//
// TunnelLayer.materials holds the two skins, shared by every layer.
#include <string>

#include "platform/Resources.h"

/// Where the layer template is registered.
inline constexpr const char* kLayerTemplatePath = "Tunnel/TunnelLayer";

/// Registers the tunnel-layer template under `path`.
void RegisterLayerTemplate(platform::Resources& resources, const std::string& path = kLayerTemplatePath);
