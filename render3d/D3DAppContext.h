// The drawing context of one 3D view window: its edit and render lock and
// the gate that keeps frames away from a half-edited scene.  This is the
// headless part; the drawing back end (ui/) derives from it and adds the
// device, buffers, render state and textures.
//
// Ownership: the view's window owns its context (it dies with the window).
// A scene refers to the context of the view that shows it and never owns
// it; the view detaches the scene before the context goes.
//
// Lock: the edit depth and the render depth are counted apart.  Frames draw
// only while bRenderingIsOK() holds: the device is ready and no edit is
// under way.  All calls come from the UI thread; there is no OS mutex.
#pragma once

#include <cstdint>

class CD3DObject;

class CD3DAppContext {
 public:
  CD3DAppContext() = default;
  CD3DAppContext(const CD3DAppContext&) = delete;
  CD3DAppContext& operator=(const CD3DAppContext&) = delete;
  virtual ~CD3DAppContext();

  // Lock kinds.
  enum LockKind { kFree = 0, kEditing = 1, kRendering = 2 };

  // The edit lock, around every change of a scene's objects, meshes,
  // buffers or label textures.  Re-entrant.  Unlock at depth 0 is ignored
  // and returns false.
  bool Lock();
  bool Unlock();
  // The same, tolerating a null context (false, nothing done).
  static bool Lock(CD3DAppContext* context) { return context ? context->Lock() : false; }
  static bool Unlock(CD3DAppContext* context) { return context ? context->Unlock() : false; }

  // The render lock, held by a frame and by picking.  Re-entrant; it
  // neither ends nor shortens an edit under way.  UnlockForRender at depth 0
  // is ignored and returns false.
  bool LockForRender();
  bool UnlockForRender();

  // Ends every hold of both kinds at once (after an operation that throws
  // the scene away under the lock).
  void ForceUnlock();

  // True while the device is ready and no edit holds the lock.
  bool bRenderingIsOK() const { return m_bRenderingIsOK; }
  // The back end reports its device here (ready after creation, not ready
  // after a failure or while it is rebuilt).
  void SetDeviceReady(bool ready);
  bool IsDeviceReady() const { return m_bDeviceReady; }

  int32_t GetEditCount() const { return m_nEditCount; }
  int32_t GetRenderCount() const { return m_nRenderCount; }
  // kEditing while an edit holds the lock (also during a render lock taken
  // inside it), kRendering while only frames hold it, else kFree.
  LockKind GetLockKind() const;

  // --- hooks for the drawing back end (the headless context does nothing) ---

  // An object's state or label changed: make its label texture, material
  // and drawing batch again.  Called under the edit lock.
  virtual void UpdateObjectAppearance(CD3DObject& object);
  // Releases what the back end made for an object (batch, material,
  // matrix); its mesh stays.  Called under the edit lock.
  virtual void ReleaseObjectResources(CD3DObject& object);

 private:
  void Refresh() { m_bRenderingIsOK = m_bDeviceReady && m_nEditCount == 0; }

  bool m_bDeviceReady = false;
  bool m_bRenderingIsOK = false;
  int32_t m_nEditCount = 0;
  int32_t m_nRenderCount = 0;
};

// Holds the edit lock of a context (or nothing for a null one) for a scope.
class CD3DEditLock {
 public:
  explicit CD3DEditLock(CD3DAppContext* context) : m_pContext(context) { CD3DAppContext::Lock(m_pContext); }
  ~CD3DEditLock() { CD3DAppContext::Unlock(m_pContext); }
  CD3DEditLock(const CD3DEditLock&) = delete;
  CD3DEditLock& operator=(const CD3DEditLock&) = delete;

 private:
  CD3DAppContext* m_pContext;  // not owned
};
