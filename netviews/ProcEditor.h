// The procedure view's edits of its phrase network, without a window: the
// view forwards its commands here.  Every edit changes the scene first,
// then brings the phrase's station tables in line (one truth per
// procedure: what the list face, the checks and the compiler read always
// agrees with the scene), marks the procedure modified and drops the
// grammar's compilation.  The editor is the undo ring's target of the
// view's records; undoing a station deletion puts the station, its
// transitions (at their indices, with labels, trees and probabilities) and
// the probabilities of the stations it touched back as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/app/UndoRing.h"

class CAtnDoc;
class CD3DFsm;
class CD3DTransition;
class CFsmSceneView;
class CProcDoc;

class CProcEditor : public CUndoTarget {
 public:
  explicit CProcEditor(CFsmSceneView& view);

  CProcDoc* Doc() const;
  CAtnDoc* Grammar() const;   // the document's grammar, or null
  CD3DFsm* Scene() const;
  // The view's phrase in its grammar (searched from the last); -1 when none.
  int32_t Phrase() const;

  // --- the edits (no undo record) ---
  // A station at (x, y, z); its index, -1 when the scene refused it.
  int32_t AddStation(float x, float y, float z);
  // A transition labelled `label`; the station's other transitions are
  // halved.  Its index, -1 when the scene refused it.
  int32_t AddArrow(int32_t from, int32_t to, int32_t label);
  bool Relabel(int32_t transition, int32_t label);
  // Moves a station.
  bool Move(int32_t station, float x, float y, float z);

  // --- the commands (recorded) ---
  int32_t AddStationRecorded(float x, float y, float z);
  // Recorded only when the scene took it, with the index it got.
  int32_t AddArrowRecorded(int32_t from, int32_t to, int32_t label);
  bool RelabelRecorded(int32_t transition, int32_t label);
  bool MoveRecorded(int32_t station, float x, float y, float z);
  // Refused (message flashed, nothing changes) for the entry and exit and a
  // station of a "Begin" or "End" transition.  One undo step.
  bool DeleteStation(int32_t station);
  // Refused for "Begin" and "End" transitions; the station's others are
  // rescaled to sum 1.
  bool DeleteArrow(int32_t transition);

  // The records of the transitions a station deletion takes with it (the
  // view's base calls these through its record hooks).
  void RecordArrowDeleted(int32_t index, const CD3DTransition& transition);
  void RecordStationDeleted(int32_t index, float x, float y, float z);

  // Brings the station tables in line with the scene, marks the procedure
  // (and with it the grammar and language) modified, drops the compilation.
  void Commit();
  // The station tables in line with the scene, nothing marked.
  void SyncTables();
  // Called after every edit (the view refills its list face).
  std::function<void()> m_onChanged;

  // --- CUndoTarget ---
  void MoveNode(int32_t index, float x, float y, float z) override;
  void AddNode(float x, float y, float z) override;
  void InsertNode(int32_t index, float x, float y, float z, const std::any& state) override;
  void DeleteNode(int32_t index) override;
  void AddTransition(int32_t from, int32_t to, int32_t label) override;
  void InsertTransition(int32_t index, int32_t from, int32_t to, int32_t label, const std::any& state) override;
  void DeleteTransition(int32_t index, const std::any* restore) override;
  void RelabelTransition(int32_t index, int32_t label) override;
  void Refresh() override;

 private:
  // What undo needs back of a transition and its station.
  struct ArrowState {
    float m_fProbability = -1.0f;
    std::shared_ptr<class CXuNode> m_pTree;
    int32_t m_nTransId = -1;
    std::vector<std::pair<int32_t, float>> m_station;  // (index, probability) of the station's transitions
  };
  std::vector<std::pair<int32_t, float>> StationProbabilities(int32_t from) const;
  void RestoreProbabilities(const std::vector<std::pair<int32_t, float>>& saved);
  void RescaleStation(int32_t from);
  void Changed();

  CFsmSceneView& m_view;
};
