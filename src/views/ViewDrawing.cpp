/*
 * Issues the fixed-function OpenGL 1.x calls that draw the 3D view's scene into the current
 * context. DrawScene clears the frame, loads the camera matrices, then draws the standing part and
 * the moving part. The standing part passes its G-code preview to DrawPreviewSegments, which can
 * also be called on its own to finish a preview drawn in parts. The vertex array client state is
 * switched off again after each use, and the preview's buffer object is unbound. Geometry comes
 * from the scene's prebuilt line batches and vertex vectors; nothing here changes the scene.
 */
#include "views/ViewDrawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "toolpath/PathGeometry.h"

namespace {

// Colour of pass K of N: deeper passes (later in the list) are drawn redder.
void PassColour(size_t K, size_t N)
{
    // Red rises with the pass number: with 4 passes, pass 0 gets 0.35 and pass 3 gets 0.8. N must
    // be at least 1; callers pass the size of the list they draw from.
    glColor3f(0.2f + 0.6f * float(K + 1) / float(N), 0.7f, 0.95f);
}

void BindVertices(const std::vector<TPreviewVertex>& Vertices)
{
    // Reads interleaved X, Y, Z floats, using the struct's size as the stride. The next
    // glDrawArrays reads the vector, so it must stay alive and unchanged until then, and
    // GL_VERTEX_ARRAY must be enabled.
    glVertexPointer(3, GL_FLOAT, sizeof(TPreviewVertex), Vertices.data());
}

void DrawRun(const TLineBatch::TRun& Run)
{
    // A closed run is drawn as a loop, which adds the segment from its last vertex back to its
    // first.
    glDrawArrays(Run.Closed ? GL_LINE_LOOP : GL_LINE_STRIP, GLint(Run.First), GLsizei(Run.Count));
}

} // namespace

void ClearFrame()
{
    glClearColor(0.15f, 0.15f, 0.18f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SetUpCamera(const TViewCamera& Cam)
{
    glEnable(GL_DEPTH_TEST);
    // Of two lines in the same place the later one in the drawing order is shown, so
    // selections, tabs and the tool stay visible on the grid lines they lie on.
    glDepthFunc(GL_LEQUAL);

    // The orthographic box is 2 x Zoom high and Aspect times that wide. Depth covers 1000 mm on
    // either side, and content beyond that is clipped.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double HalfW = double(Cam.Zoom) * Cam.Aspect();
    glOrtho(-HalfW, HalfW, -double(Cam.Zoom), double(Cam.Zoom), -1000.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // OpenGL applies the last of these calls to a vertex first: the pan, then the yaw about Z,
    // then the pitch about X. This is the order TViewCamera::WorldToScreen uses, so picking
    // matches the picture.
    glRotatef(-Cam.Pitch, 1.0f, 0.0f, 0.0f);
    glRotatef(Cam.Yaw, 0.0f, 0.0f, 1.0f);
    glTranslatef(Cam.PanX, Cam.PanY, 0.0f);
}

// Grid, axes, stock, contours, toolpaths, tabs and the preview: everything that stays while
// the machine moves.
void DrawStandingPart(const TViewScene& Scene, const TPreviewBuffer& PreviewBuffer, size_t PreviewSegments)
{
    const TViewCamera& Cam = Scene.Camera();
    // Zoom 50 gives a 5 mm step, which makes a grid of 41 lines each way over ±100 mm, with axes
    // over ±150 mm.
    const float Step = GridStepForZoom(Cam.Zoom);
    const float Extent = 20.0f * Step;

    // The grid and the axes lie under everything else: they write no depth, so a move below
    // Z = 0 that runs along a grid line or an axis is drawn over it instead of hidden by it.
    glDepthMask(GL_FALSE);
    glLineWidth(1.0f);
    if (Scene.ShowGrid()) {
        glColor3f(0.35f, 0.35f, 0.4f);
        glBegin(GL_LINES);
        for (int I = -20; I <= 20; ++I) {
            glVertex3f(-Extent, float(I) * Step, 0.0f);
            glVertex3f(Extent, float(I) * Step, 0.0f);
            glVertex3f(float(I) * Step, -Extent, 0.0f);
            glVertex3f(float(I) * Step, Extent, 0.0f);
        }
        glEnd();
    }

    // The X axis is red and the Y axis green, each half as long again as the grid.
    glLineWidth(2.5f);
    glBegin(GL_LINES);
    glColor3f(0.9f, 0.2f, 0.2f);
    glVertex3f(-1.5f * Extent, 0.0f, 0.0f);
    glVertex3f(1.5f * Extent, 0.0f, 0.0f);
    glColor3f(0.2f, 0.9f, 0.2f);
    glVertex3f(0.0f, -1.5f * Extent, 0.0f);
    glVertex3f(0.0f, 1.5f * Extent, 0.0f);
    glEnd();
    // Depth writes are turned back on for everything drawn after the grid and axes.
    glDepthMask(GL_TRUE);

    // The stock is a box from Z = 0 down to -Thickness: one loop at each level, plus four vertical
    // edges joining the corners.
    if (Scene.HasStock()) {
        const double X0 = Scene.StockOriginX(), Y0 = Scene.StockOriginY();
        const double X1 = X0 + Scene.StockWidth(), Y1 = Y0 + Scene.StockHeight();
        const double Bottom = -Scene.StockThickness();
        glLineWidth(2.0f);
        glColor3f(0.55f, 0.35f, 0.15f);
        for (const double Z : {0.0, Bottom}) {
            glBegin(GL_LINE_LOOP);
            glVertex3d(X0, Y0, Z);
            glVertex3d(X1, Y0, Z);
            glVertex3d(X1, Y1, Z);
            glVertex3d(X0, Y1, Z);
            glEnd();
        }
        glBegin(GL_LINES);
        for (const auto& [X, Y] : {std::pair{X0, Y0}, {X1, Y0}, {X1, Y1}, {X0, Y1}}) {
            glVertex3d(X, Y, 0.0);
            glVertex3d(X, Y, Bottom);
        }
        glEnd();
    }

    glLineWidth(1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);

    // When there are neither contours nor toolpath contours, a small coloured triangle at Z = 0.5
    // around the origin is drawn in their place.
    if (Scene.Contours().empty()) {
        if (Scene.ToolpathContours().empty()) {
            glBegin(GL_TRIANGLES);
            glColor3f(1.0f, 0.3f, 0.2f);
            glVertex3f(0.0f, 1.0f, 0.5f);
            glColor3f(0.2f, 1.0f, 0.3f);
            glVertex3f(-1.0f, -1.0f, 0.5f);
            glColor3f(0.2f, 0.3f, 1.0f);
            glVertex3f(1.0f, -1.0f, 0.5f);
            glEnd();
        }
    } else {
        const TLineBatch& Lines = Scene.ContourLines();
        BindVertices(Lines.Vertices);
        for (const TLineBatch::TRun& Run : Lines.Runs) {
            // Selected contours are white and the others amber. Run.Source is the contour's index
            // and stays correct even when shorter runs before it were dropped.
            if (Scene.IsSelected(Run.Source))
                glColor3f(1.0f, 1.0f, 1.0f);
            else
                glColor3f(0.95f, 0.75f, 0.15f);
            DrawRun(Run);
        }
    }

    const std::vector<double>& Depths = Scene.PassDepths();
    const TLineBatch& Flat = Scene.ToolpathContourLines();
    // The flat toolpath contours are drawn once per pass depth, each copy shifted to that depth
    // times ZExaggeration: depths -1 and -2 with exaggeration 3 put copies at Z -3 and -6. A
    // product that is not finite skips that copy.
    if (!Scene.ToolpathContours().empty() && !Depths.empty()) {
        BindVertices(Flat.Vertices);
        for (size_t K = 0; K < Depths.size(); ++K) {
            const double Z = Depths[K] * Scene.ZExaggeration;
            if (!std::isfinite(Z)) continue;
            PassColour(K, Depths.size());
            glPushMatrix();
            glTranslated(0.0, 0.0, Z);
            for (const TLineBatch::TRun& Run : Flat.Runs)
                DrawRun(Run);
            glPopMatrix();
        }
    }

    const TLineBatch& Passes = Scene.ToolpathPassLines();
    if (!Passes.Runs.empty()) {
        BindVertices(Passes.Vertices);
        glPushMatrix();
        // Each 3D pass's Z is stretched by ZExaggeration about Z = 0, matching the shifted flat
        // contours above.
        glScalef(1.0f, 1.0f, Scene.ZExaggeration);
        for (const TLineBatch::TRun& Run : Passes.Runs) {
            // The colour comes from the index of the pass the run came from, out of all passes, so
            // passes dropped as too short do not shift the colours of the others.
            PassColour(Run.Source, Scene.ToolpathPasses().size());
            DrawRun(Run);
        }
        glPopMatrix();
    }

    const std::vector<double>& Tabs = Scene.GetTabFractions();
    // Tab positions are fractions along the edited contour, which needs at least two points. Each
    // tab is drawn as an X whose arms grow with the zoom, so it keeps one size on screen.
    if (!Tabs.empty() && Scene.TabEditContour().size() > 1) {
        const float S = 0.015f * Cam.Zoom;
        glLineWidth(3.0f);
        glColor3f(1.0f, 0.15f, 0.15f);
        glBegin(GL_LINES);
        for (const double Fraction : Tabs) {
            const TPointF P = PointOnContourAtFraction(Scene.TabEditContour(), Fraction);
            if (!std::isfinite(P.X) || !std::isfinite(P.Y)) continue;
            glVertex3f(P.X - S, P.Y - S, 0.0f);
            glVertex3f(P.X + S, P.Y + S, 0.0f);
            glVertex3f(P.X - S, P.Y + S, 0.0f);
            glVertex3f(P.X + S, P.Y - S, 0.0f);
        }
        glEnd();
        glLineWidth(1.0f);
    }

    // The tabs of the shown operation: small red squares on the work plane.
    if (!Scene.TabMarkers().empty()) {
        // The square's half-size is 1.2 % of the zoom, so like the crosses it keeps one size on
        // screen.
        const float S = 0.012f * Cam.Zoom;
        glLineWidth(2.0f);
        glColor3f(1.0f, 0.15f, 0.15f);
        for (const TPointF& P : Scene.TabMarkers()) {
            if (!std::isfinite(P.X) || !std::isfinite(P.Y)) continue;
            glBegin(GL_LINE_LOOP);
            glVertex3f(P.X - S, P.Y - S, 0.0f);
            glVertex3f(P.X + S, P.Y - S, 0.0f);
            glVertex3f(P.X + S, P.Y + S, 0.0f);
            glVertex3f(P.X - S, P.Y + S, 0.0f);
            glEnd();
        }
        glLineWidth(1.0f);
    }

    // The rapids, thin and orange, under the cuts; always in full, they are few.
    const std::vector<TPreviewVertex>& Rapids = Scene.GCodePreview().RapidVertices;
    if (Scene.ShowRapids() && !Rapids.empty()) {
        glLineWidth(1.0f);
        glColor3f(1.0f, 0.5f, 0.0f);
        BindVertices(Rapids);
        // Each pair of rapid vertices is a separate line.
        glDrawArrays(GL_LINES, 0, GLsizei(Rapids.size()));
    }

    // Switched off before the preview, which sets its own client state.
    glDisableClientState(GL_VERTEX_ARRAY);
    DrawPreviewSegments(Scene, PreviewBuffer, 0, PreviewSegments);
}

void DrawPreviewSegments(const TViewScene& Scene, const TPreviewBuffer& PreviewBuffer, size_t First,
                         size_t Last)
{
    // A level of detail passed in replaces the scene's preview. Last is clamped, so the default
    // size_t(-1) from DrawStandingPart means every polyline.
    const TGCodePreview& Preview = PreviewBuffer.Preview ? *PreviewBuffer.Preview : Scene.GCodePreview();
    Last = std::min(Last, Preview.SegmentCount());
    // Depth writes are set here too, so a call on its own draws with the same depth state as
    // inside DrawStandingPart.
    glDepthMask(GL_TRUE);
    glLineWidth(1.0f);
    if (!Preview.Empty() && First < Last) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glColor3f(0.2f, 0.85f, 0.95f);
        // While a buffer object is bound, the pointer argument is an offset into it, 0 here.
        // Unbinding afterwards makes later glVertexPointer calls read client memory again.
        if (PreviewBuffer.Buffer) {
            PreviewBuffer.Functions->glBindBuffer(GL_ARRAY_BUFFER, PreviewBuffer.Buffer);
            glVertexPointer(3, GL_FLOAT, sizeof(TPreviewVertex), nullptr);
        } else {
            BindVertices(Preview.Vertices);
        }
        for (size_t I = First; I < Last; ++I)
            glDrawArrays(GL_LINE_STRIP, GLint(Preview.SegmentStarts[I]),
                         GLsizei(Preview.SegmentStarts[I + 1] - Preview.SegmentStarts[I]));
        if (PreviewBuffer.Buffer) PreviewBuffer.Functions->glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glLineWidth(1.0f);
}

// The trail and the tool marker, drawn last.
void DrawMovingPart(const TViewScene& Scene)
{
    const TViewCamera& Cam = Scene.Camera();
    glEnableClientState(GL_VERTEX_ARRAY);
    const std::vector<TPreviewVertex>& Trail = Scene.Trail();
    // A line strip needs two vertices, so a single trail point draws nothing.
    if (Trail.size() > 1) {
        glLineWidth(2.0f);
        glColor3f(0.2f, 0.9f, 0.3f);
        BindVertices(Trail);
        glDrawArrays(GL_LINE_STRIP, 0, GLsizei(Trail.size()));
    }
    glDisableClientState(GL_VERTEX_ARRAY);

    const TToolpathPoint3D T = Scene.ToolMarker();
    // The tool marker is a three-axis cross at the tool position, each arm 2 % of the zoom. It is
    // drawn only when every coordinate is finite.
    if (Scene.HasToolMarker() && std::isfinite(T.X) && std::isfinite(T.Y) && std::isfinite(T.Z)) {
        const double S = 0.02 * Cam.Zoom;
        glLineWidth(3.0f);
        glColor3f(1.0f, 0.2f, 0.2f);
        glBegin(GL_LINES);
        glVertex3d(T.X - S, T.Y, T.Z);
        glVertex3d(T.X + S, T.Y, T.Z);
        glVertex3d(T.X, T.Y - S, T.Z);
        glVertex3d(T.X, T.Y + S, T.Z);
        glVertex3d(T.X, T.Y, T.Z - S);
        glVertex3d(T.X, T.Y, T.Z + S);
        glEnd();
    }
    glLineWidth(1.0f);
}

void DrawScene(const TViewScene& Scene, const TPreviewBuffer& PreviewBuffer)
{
    ClearFrame();
    SetUpCamera(Scene.Camera());
    // No segment count is passed, so the whole preview is drawn in one go.
    DrawStandingPart(Scene, PreviewBuffer);
    DrawMovingPart(Scene);
}
