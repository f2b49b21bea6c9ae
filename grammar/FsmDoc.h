// Network documents: CFsmDoc owns one 3D network scene (the base of the
// grammar, procedure and parse-tree documents); CFsmDat owns one network
// record.  No template registers either; their ".fsm" archives exist for
// completeness.
//
// Ownership: each owns its scene / network (destroyed with the document).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/FsmNetwork.h"
#include "grammar/HieraDocument.h"

class CD3DFsm;

class CFsmDoc : public CHieraDocument {
  SX_DECLARE_SERIAL(CFsmDoc)
 public:
  CFsmDoc();
  ~CFsmDoc() override;

  // Network archive: class record of CFsmDoc (version 256), then the
  // scene's archive.  Loading without a scene makes one.
  void Serialize(CArchive& ar) override;
  void DeleteContents() override {}

  CD3DFsm* GetScene() const { return m_pScene.get(); }
  // Creates an empty scene when there is none; returns it.
  CD3DFsm& EnsureScene();

  // Set by the network views once their first update built the scene;
  // cleared when the content is replaced, so that the views build it anew.
  uint8_t m_bSceneBuilt = 0;
  // Counts the scene's builds: a view fits its picture to each once.
  uint32_t m_nSceneBuilds = 0;
  std::unique_ptr<CD3DFsm> m_pScene;  // null until a subclass or a view creates it
};

class CFsmDat : public CHieraDocument {
  SX_DECLARE_SERIAL(CFsmDat)
 public:
  CFsmDat();
  ~CFsmDat() override;

  // Network-data archive: class record of CFsmDat (version 256), then the
  // network record.  Loading without a network makes one.
  void Serialize(CArchive& ar) override;
  // Frees the network.
  void DeleteContents() override;

  std::unique_ptr<FsmNetwork> m_pNetwork;  // null after construction
};
