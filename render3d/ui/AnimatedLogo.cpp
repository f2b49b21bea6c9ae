/*
 * Runs a modal dialog around a fixed-function OpenGL view, animated by a timer and accompanied by
 * a sound. When Qt initialises the view's GL context, the view sets its lights, compiles the solid
 * and the letters into display lists and starts the timer. Each timeout advances the tick and
 * recolours the cloud pixels in memory; the paint that follows uploads them and draws the frame
 * computed from that tick. The start tick is read once at initialisation, the mask of parts at
 * every frame, and both are shared by all views.
 */
#include "render3d/ui/AnimatedLogo.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPointer>
#include <QPainterPath>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <list>
#include <vector>

#include "platform/audio/Sound.h"
#include "platform/core/MediaPath.h"
#include "render3d/ui/ProgramFont.h"
#include "render3d/CloudImage.h"
#include "util/Messages.h"

namespace {

constexpr int kCloudSize = 256;
int g_startTick = 0;
unsigned g_parts = kLogoAllParts;
constexpr char kMakerName[] = "ORVENDA";

// GL can hold several error flags at once, so all are drained before the one message; otherwise a
// leftover would be blamed on the next check.
void CheckGL(const char* text) {
  if (glGetError() != GL_NO_ERROR) {
    while (glGetError() != GL_NO_ERROR) {
    }
    PrGetch("%s", text);
  }
}

// --- outline glyphs ---

using Contour = std::vector<QPointF>;

struct Tessellation {
  std::list<std::vector<GLdouble>> extra;  // vertices the tessellator combines
};

void TessBegin(GLenum type) { glBegin(type); }
void TessEnd() { glEnd(); }
void TessVertex(void* data) { glVertex3dv(static_cast<GLdouble*>(data)); }
// Called where contours cross or points merge. Vertices carry nothing but a position, so the
// neighbours and their weights are ignored. The new vertex must keep its address until the polygon
// ends, hence the list owned by the caller.
void TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* user) {
  auto* t = static_cast<Tessellation*>(user);
  t->extra.push_back({coords[0], coords[1], coords[2]});
  *out = t->extra.back().data();
}

// One cap of the glyph at depth z facing `nz`.
void DrawCap(const std::vector<Contour>& contours, double z, double nz) {
  GLUtesselator* tess = gluNewTess();
  // Without a tessellator the cap is left out; the sides are still drawn.
  if (!tess) return;
  Tessellation data;
  using Fn = _GLUfuncptr;
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<Fn>(TessBegin));
  gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<Fn>(TessEnd));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<Fn>(TessVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Fn>(TessCombine));
  // Overlapping strokes that run the same way stay filled, while a contour running the opposite
  // way cuts a hole.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  // The normal also decides the winding of the triangles produced: they run counter-clockwise seen
  // from the side it points to. That keeps the back cap, with nz = -1, from being culled when seen
  // from behind.
  gluTessNormal(tess, 0, 0, nz);
  // The tessellator keeps pointers to these coordinates until the polygon ends, so they are held
  // in a list, whose elements never move.
  std::list<std::vector<GLdouble>> points;
  glNormal3d(0, 0, nz);
  // The pointer given here arrives as the last argument of TessCombine.
  gluTessBeginPolygon(tess, &data);
  for (const Contour& c : contours) {
    gluTessBeginContour(tess);
    for (const QPointF& p : c) {
      points.push_back({p.x(), p.y(), z});
      // The same array serves as the position to tessellate and as the data handed to TessVertex.
      gluTessVertex(tess, points.back().data(), points.back().data());
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
}

// The sides between the caps, normals pointing out of the outline.
void DrawSides(const std::vector<Contour>& contours, double depth) {
  for (const Contour& c : contours) {
    // Sums twice the signed area, positive for counter-clockwise contours. For the unit square
    // (0,0), (1,0), (1,1), (0,1) it is 2, and the bottom edge with dx = 1, dy = 0 gets the normal
    // (0, -1), pointing down and out.
    double area = 0;
    for (size_t i = 0; i < c.size(); ++i) {
      const QPointF& a = c[i];
      const QPointF& b = c[(i + 1) % c.size()];
      area += a.x() * b.y() - b.x() * a.y();
    }
    const double sign = area >= 0 ? 1 : -1;  // counter-clockwise outlines
    glBegin(GL_QUADS);
    for (size_t i = 0; i < c.size(); ++i) {
      const QPointF& a = c[i];
      const QPointF& b = c[(i + 1) % c.size()];
      const double dx = b.x() - a.x(), dy = b.y() - a.y();
      const double len = std::sqrt(dx * dx + dy * dy);
      // A zero-length edge has no direction, and its normal would divide by zero.
      if (len <= 0) continue;
      glNormal3d(sign * dy / len, -sign * dx / len, 0);
      // The corner order follows the sign as the normal does, so that the front of each quad is
      // the side its normal points to; back faces are culled.
      if (sign > 0) {
        glVertex3d(a.x(), a.y(), 0);
        glVertex3d(a.x(), a.y(), -depth);
        glVertex3d(b.x(), b.y(), -depth);
        glVertex3d(b.x(), b.y(), 0);
      } else {
        glVertex3d(a.x(), a.y(), 0);
        glVertex3d(b.x(), b.y(), 0);
        glVertex3d(b.x(), b.y(), -depth);
        glVertex3d(a.x(), a.y(), -depth);
      }
    }
    glEnd();
  }
}

QRawFont LogoFont(qreal pixelSize) {
  // The font installed with the program, else whatever bold italic sans
  // the font configuration offers.
  QFont font = ProgramQFont(QStringLiteral("DejaVu Sans"), static_cast<int>(pixelSize));
  // The letters are built from glyph paths, which a bitmap font could not supply.
  font.setStyleStrategy(QFont::ForceOutline);
  return QRawFont::fromFont(font);
}

// --- the GL view ---

class CLogoView : public QOpenGLWidget {
 public:
  explicit CLogoView(QWidget* parent) : QOpenGLWidget(parent) {
    // Display lists, glBegin and fixed-function lighting need the compatibility profile. The
    // format has to be set before the widget creates its context.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(24);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    setFormat(format);
    // Only the interval is set here; the timer starts in initializeGL, once the buffers that Tick
    // recolours exist.
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
  }
  ~CLogoView() override {
    // GL names are deleted in the current context, so this view's must be made current first. The
    // names are still 0 if GL was never initialised.
    makeCurrent();
    if (m_texture) glDeleteTextures(1, &m_texture);
    if (m_lists) glDeleteLists(m_lists, 128);
    doneCurrent();
  }
  std::function<void()> onClick;
  int tick() const { return m_tick; }

 protected:
  void initializeGL() override {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kLogoFieldOfView, double(std::max(1, width())) / std::max(1, height()), kLogoNear, kLogoFar);
    glMatrixMode(GL_MODELVIEW);
    SetLights();
    // The matrices scale the models and the box normals are 8 long, so normals must be brought
    // back to unit length for correct lighting.
    glEnable(GL_NORMALIZE);
    // The first list holds the dodecahedron, and character c sits at m_lists + 1 + c. The count of
    // 90 below builds codes 0 to 88, up to 'X'; a name with 'Y', 'Z' or lower-case letters needs a
    // larger count, and beyond 127 a larger block here.
    m_lists = glGenLists(128);
    m_cloud = BuildCloudTexture(kCloudSize, kCloudSize);
    // Prepares pixels for a paint that comes before the first timeout.
    RecolourCloudTexture(0, m_cloud, m_upload);
    glGenTextures(1, &m_texture);
    BuildDodecahedron();
    BuildOutlineFont(m_lists + 1, 90, 0.05f, 0.5f);
    m_tick = g_startTick;
    m_timer.start();
  }
  void resizeGL(int w, int h) override {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The projection depends on the aspect ratio, so it is rebuilt at each resize; the lower bound
    // of 1 avoids a division by zero.
    gluPerspective(kLogoFieldOfView, double(std::max(1, w)) / std::max(1, h), kLogoNear, kLogoFar);
    glMatrixMode(GL_MODELVIEW);
  }
  void paintGL() override {
    // A paint that arrives while a frame is being drawn is dropped.
    if (m_busy) return;
    m_busy = true;
    DrawFrame(m_tick);
    m_busy = false;
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onClick) onClick();
  }

 private:
  void Tick() {
    // Six ticks every 50 ms make about 120 ticks a second. The texture upload is left to the
    // paint, where the context is current.
    m_tick += 6;
    RecolourCloudTexture(m_tick, m_cloud, m_upload);
    update();
  }

  void SetLights() {
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    // The fourth component of 0 makes these directions rather than places. GL transforms them by
    // the modelview matrix at the time of the call, still the identity here, so the lights stay
    // fixed to the viewer.
    const GLfloat positions[4][4] = {{20, 5, 20, 0}, {-20, 5, 20, 0}, {0, -16, -30, 0}, {0, 15, -34, 0}};
    const GLfloat diffuse[4][4] = {{0.05f, 0.05f, 0.2f, 1}, {0.4f, 0.9f, 0.3f, 1}, {0, 0.2f, 0.3f, 1}, {0.3f, 0.1f, 0, 1}};
    const GLfloat ambient[4] = {0.4f, 0.4f, 0.4f, 1};
    for (int i = 0; i < 4; ++i) {
      glLightfv(GL_LIGHT0 + i, GL_POSITION, positions[i]);
      glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, diffuse[i]);
      glEnable(GL_LIGHT0 + i);
    }
    // Only the first light adds ambient light; the ambient colour of the others stays at GL's
    // default of black.
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glEnable(GL_LIGHTING);
    CheckGL("GL Err");
  }

  void BuildDodecahedron() {
    const LogoDodecahedron& d = LogoDodecahedronTable();
    // Texture coordinates of a regular pentagon inscribed in the texture square: k = 0 gives (1,
    // 0.5), k = 1 about (0.65, 0.98). All twelve faces share them.
    float uv[5][2];
    for (int k = 0; k < 5; ++k) {
      uv[k][0] = static_cast<float>((std::cos(72.0 * k * M_PI / 180.0) + 1) / 2);
      uv[k][1] = static_cast<float>((std::sin(72.0 * k * M_PI / 180.0) + 1) / 2);
    }
    glNewList(m_lists, GL_COMPILE);
    // Recorded in the list, so texturing is still on after the list is called; DrawFrame turns it
    // off before the boxes.
    glEnable(GL_TEXTURE_2D);
    for (int f = 0; f < 12; ++f) {
      glBegin(GL_POLYGON);
      glNormal3fv(d.normals[f]);
      for (int k = 0; k < 5; ++k) {
        glTexCoord2fv(uv[k]);
        glVertex3fv(d.vertices[d.faces[f][k]]);
      }
      glEnd();
    }
    glEndList();
  }

  void ApplyCloudTexture() {
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // There is a single image level, and GL's default minifying filter expects mipmaps, so this
    // setting is needed for the texture to be complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    CheckGL("GL Err A");
    // Reads 256 x 256 x 4 = 262144 bytes, so m_upload must have been filled to that size.
    glTexImage2D(GL_TEXTURE_2D, 0, 4, kCloudSize, kCloudSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_upload.data());
    CheckGL("GL Err B");
    glEnable(GL_CULL_FACE);
  }

  static void Material(const GLfloat colour[4]) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
  }

  // Expects each lower bound first. The normals then point into the box, and the corners run
  // counter-clockwise seen from the side the normal points to; change the two together. Their
  // length of 8 relies on GL_NORMALIZE.
  static void DrawBox(float x0, float x1, float y0, float y1, float z0, float z1) {
    struct Face {
      float n[3];
      float c[4][3];
    } const table[6] = {
        {{0, 0, -8}, {{x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}}},
        {{0, 0, 8}, {{x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {x0, y0, z0}}},
        {{8, 0, 0}, {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}}},
        {{-8, 0, 0}, {{x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, {x1, y0, z0}}},
        {{0, -8, 0}, {{x0, y1, z1}, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}}},
        {{0, 8, 0}, {{x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}, {x0, y0, z1}}},
    };
    for (const Face& f : table) {
      glBegin(GL_POLYGON);
      glNormal3fv(f.n);
      for (const auto& c : f.c) glVertex3fv(c);
      glEnd();
    }
  }

  void DrawFrame(int a) {
    const LogoFrame p = ComputeLogoFrame(a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    const GLfloat dodecaColour[4] = {0.7f, 0.7f, 0.7f, 1};
    // Odd values from -7 to 7 place eight solids symmetrically about the middle, 640 / p.d apart.
    // Their size is divided by p.d too, so the row keeps its proportions.
    for (int k = -7; k <= 7 && (g_parts & kLogoDodecahedra); k += 2) {
      glLoadIdentity();
      glTranslatef(320.0f * k / p.d, 0, -100);
      // Transforms act on the model in reverse order: it is scaled, spun about its own axis,
      // tilted by 30 degrees and only then moved into the row.
      glRotatef(30, 1, 0, 0);
      glRotatef(static_cast<float>(p.c), 0, 1, 0);
      glScalef(16 / p.d, 16 / p.d, 16 / p.d);
      Material(dodecaColour);
      ApplyCloudTexture();
      glCallList(m_lists);
    }
    // The letters take the colour stored by the previous paint, and the colour computed now is
    // kept for the next one; the first paint uses the member's initial value.
    Material(m_textColour);
    for (int i = 0; i < 3; ++i) m_textColour[i] = p.nextTextColour[i];
    glLoadIdentity();
    glTranslatef(-51.2f, 0, p.textZ);
    glRotatef(p.textRotation, 1, 0, 0);
    glScalef(22, 22, 22);
    // Applied before the scaling, so in em units. The extrusion runs from 0 to -0.5, and the shift
    // of 0.25 centres it on the axis the name turns about.
    glTranslatef(0, -0.35f, 0.25f);
    glListBase(m_lists + 1);
    ApplyCloudTexture();
    // The glyphs have no texture coordinates of their own: spread the
    // clouds over the whole name (about 5 x 1 em here) instead of tinting
    // every letter with one texel, which may be black.
    const GLfloat planeS[4] = {0.2f, 0, 0, 0}, planeT[4] = {0, 0.6f, 0, 0.3f};
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    // GL multiplies eye planes by the inverse of the current modelview matrix, so they must be set
    // after the transforms above and before a letter moves the matrix. In text units s = 0.2 x,
    // which reaches 1 at 5 em, and t = 0.6 y + 0.3.
    glTexGenfv(GL_S, GL_EYE_PLANE, planeS);
    glTexGenfv(GL_T, GL_EYE_PLANE, planeT);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_2D);
    // Each byte is added to the list base: 'O' is 79 and calls m_lists + 80. Every glyph list ends
    // by moving the origin, which places the next letter. The - 1 leaves out the terminating zero.
    if (g_parts & kLogoLetters) glCallLists(static_cast<GLsizei>(sizeof kMakerName - 1), GL_UNSIGNED_BYTE, kMakerName);
    // Coordinate generation must be off again before the next frame, whose dodecahedra bring their
    // own coordinates.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
    // Each box is a unit cube with one corner at the origin, and its axis is the diagonal from
    // that corner. The extents are in DrawBox's argument order.
    struct Box {
      float axis[3];
      float e[6];
    } const boxes[4] = {{{-1, -1, 1}, {-1, 0, -1, 0, 0, 1}},
                        {{1, 1, 1}, {0, 1, 0, 1, 0, 1}},
                        {{1, -1, -1}, {0, 1, -1, 0, -1, 0}},
                        {{-1, 1, -1}, {-1, 0, 0, 1, -1, 0}}};
    const GLfloat firstBox[4] = {0.6f, 1, 0.8f, 0.3f}, otherBox[4] = {0.52f, 1, 0.7f, 0.3f};
    for (int i = 0; i < 4 && (g_parts & kLogoBoxes); ++i) {
      glLoadIdentity();
      glTranslatef(0, 0, -70);
      glScalef(p.boxScale, p.boxScale, p.boxScale);
      // Together with the next turn this brings the first box's diagonal (-1, -1, 1) to about (0,
      // 0, 1.73), straight towards the viewer.
      glRotatef(54.73f, 1, 0, 0);
      glRotatef(225, 0, 0, 1);
      glRotatef(p.boxAngle, boxes[i].axis[0], boxes[i].axis[1], boxes[i].axis[2]);
      Material(i == 0 ? firstBox : otherBox);
      const float* e = boxes[i].e;
      DrawBox(e[0], e[1], e[2], e[3], e[4], e[5]);
    }
  }

  QTimer m_timer;
  GLuint m_lists = 0;
  GLuint m_texture = 0;
  int m_tick = 0;
  bool m_busy = false;
  std::vector<uint8_t> m_cloud, m_upload;
  GLfloat m_textColour[4] = {0.7f, 1, 1, 1};
};

}  // namespace

// The deviation sets the font size: 0.05 gives 0.5 / 0.05 = 10 pixels per em. Deviations above
// 0.125 stay at 4 pixels, and the lower bound of 0.001 limits the size to 500.
bool BuildOutlineFont(unsigned base, int count, float deviation, float extrusion) {
  // Qt flattens curves to about half a unit: at this size that is the
  // asked deviation in em units.
  const qreal pixelSize = std::max<qreal>(4, 0.5 / std::max(0.001f, deviation));
  const QRawFont font = LogoFont(pixelSize);
  const bool ok = font.isValid();
  for (int c = 0; c + 1 < count; ++c) {
    // A list is compiled for every code in the range, even without a font or for control
    // characters, so calling any of them is valid and draws nothing.
    glNewList(base + static_cast<unsigned>(c), GL_COMPILE);
    if (ok) {
      const QString text(QChar(static_cast<char16_t>(c)));
      const QList<quint32> glyphs = font.glyphIndexesForString(text);
      if (!glyphs.isEmpty() && c >= 32) {
        QPainterPath path = font.pathForGlyph(glyphs[0]);
        std::vector<Contour> contours;
        for (const QPolygonF& poly : path.toSubpathPolygons()) {
          Contour contour;
          for (const QPointF& p : poly) {
            const QPointF q(p.x() / pixelSize, -p.y() / pixelSize);  // em units, y up
            // Repeated points would give edges without length. The closing point is dropped below
            // because DrawSides joins the last point to the first itself.
            if (contour.empty() || contour.back() != q) contour.push_back(q);
          }
          if (contour.size() > 1 && contour.front() == contour.back()) contour.pop_back();
          if (contour.size() >= 3) contours.push_back(std::move(contour));
        }
        DrawCap(contours, 0, 1);
        DrawCap(contours, -extrusion, -1);
        DrawSides(contours, extrusion);
        const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
        // Recorded in the list, so the move takes effect each time the glyph is called.
        if (!advances.isEmpty()) glTranslated(advances[0].x() / pixelSize, 0, 0);
      }
    }
    glEndList();
  }
  if (!ok) PrGetch("Error in wglUseFontOutlines()");
  return ok;
}

// Read when a view initialises GL, so a window already running keeps its tick.
void SetAnimatedLogoStartTick(int tick) { g_startTick = tick; }

void SetAnimatedLogoParts(unsigned parts) { g_parts = parts; }

bool IsAnimatedLogoSkipped() {
  const char* skip = std::getenv("SX_NO_LOGO");
  // An empty value or "0" does not force the logo to show; the platform test below still applies.
  if (skip && *skip && std::string(skip) != "0") return true;
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

namespace {

// Keeps the logo centred over its owner, also when the owner only takes its
// final place or size after the logo has opened (a maximised main window).
class CCentreOverOwner : public QObject {
 public:
  // Being a child of the logo, the filter is deleted with it. The owner is held by a QPointer
  // because it could be destroyed earlier.
  CCentreOverOwner(QWidget* logo, QWidget* owner) : QObject(logo), m_logo(logo), m_owner(owner) {
    owner->installEventFilter(this);
    logo->installEventFilter(this);
  }
  void Centre() {
    if (!m_owner) return;
    const QRect frame = m_logo->frameGeometry();
    QRect placed(QPoint(0, 0), frame.size());
    placed.moveCenter(m_owner->frameGeometry().center());
    // move() places the window including its frame, which is why frame geometry is used
    // throughout. A logo already in place is not moved.
    if (placed.topLeft() != frame.topLeft()) m_logo->move(placed.topLeft());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((watched == m_owner && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show)) ||
        (watched == m_logo && type == QEvent::Show))
      Centre();
    // The events are only observed; both windows still handle them.
    return false;
  }

 private:
  QWidget* m_logo;
  QPointer<QWidget> m_owner;
};

}  // namespace

int ShowAnimatedLogo(QWidget* mainWindow, const QString& title) {
  (void)title;
  if (IsAnimatedLogoSkipped()) return 1;
  QDialog dialog(mainWindow);
  dialog.setObjectName(QStringLiteral("AnimHelloWndClass"));
  dialog.setWindowTitle(QString());
  dialog.setFixedSize(700, 360);
  auto* view = new CLogoView(&dialog);
  view->setGeometry(0, 0, 700, 360);
  // Capturing the dialog by reference is sound because the view is its child and is destroyed with
  // it.
  view->onClick = [&dialog] { dialog.accept(); };
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setObjectName(QStringLiteral("1"));
  ok->setGeometry(700 - 100, 360 - 40, 80, 20);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  if (mainWindow) (new CCentreOverOwner(&dialog, mainWindow))->Centre();
  // A missing sound file is silent.
  const std::string sound = FindMediaFile("Logo1.wav");
  // Starts before exec() blocks, so the sound plays while the logo runs.
  if (!sound.empty()) SoundOutput().PlayFileAsync(sound);
  dialog.exec();
  // Cuts off a sound that is still playing when the logo is closed early.
  SoundOutput().StopFile();
  return 1;
}
