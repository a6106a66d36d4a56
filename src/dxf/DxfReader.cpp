#include "dxf/DxfReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "common/AtomicFile.h"
#include "common/TextDecoding.h"
#include "dxf/DxfDrawingSetup.h"
#include "dxf/DxfPairReader.h"
#include "dxf/DxfPieceJoiner.h"
#include "toolpath/uMavlekGeometry.h"

namespace {

using DxfText::StrToIntDef;
using DxfText::TPairReader;

constexpr int32_t kColorWhite = 0x00FFFFFF;
constexpr int32_t kColorRed = 0x000000FF;
constexpr int32_t kColorYellow = 0x0000FFFF;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFullEllipseSweep = 6.283184307179586; // 2 pi less a millionth
constexpr double kMinBulge = 1e-8;
constexpr int kBulgeSegments = 16;
constexpr int kCircleSegments = 32;
constexpr int kEllipseSegments = 64;
constexpr int kMinSplineSegments = 64;
constexpr int kMaxSplineSegments = 400;
// Evaluating a spline costs degree squared per point; real drawings stay far below this,
// and a larger degree from a damaged file would only make the reader crawl.
constexpr int kMaxSplineDegree = 25;

// Blocks placed inside blocks deeper than this are not drawn; drawings nest a few levels.
constexpr int kMaxBlockDepth = 16;
// An extrusion whose X and Y stay below this is taken as the Z axis itself.
constexpr double kArbitraryAxisLimit = 1.0 / 64.0;

std::shared_ptr<TDXFContourList> LastDXFContours = std::make_shared<TDXFContourList>();

// For a decimal number too large or too small for a double: is it too large?
bool MagnitudeOverflows(std::string_view Digits)
{
    const size_t exponentAt = Digits.find_first_of("eE");
    long exponent = 0;
    if (exponentAt != std::string_view::npos) {
        std::string_view e = Digits.substr(exponentAt + 1);
        const bool negative = !e.empty() && e[0] == '-';
        if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
        long value = 0;
        auto [ptr, ec] = std::from_chars(e.data(), e.data() + e.size(), value);
        if (ec == std::errc::result_out_of_range) value = std::numeric_limits<long>::max() / 2;
        exponent = negative ? -value : value;
        Digits = Digits.substr(0, exponentAt);
    }
    // Decimal position of the first significant digit.
    const size_t point = std::min(Digits.find('.'), Digits.size());
    const size_t first = Digits.find_first_not_of("0.");
    if (first == std::string_view::npos) return false;
    const long position = first < point ? long(point - first) - 1 : -long(first - point);
    return position + exponent > 0;
}

// The section state shared by the loader and the report: "ENTITIES" after code 2 opens the
// section, "ENDSEC" after code 0 closes it.
enum class TSectionEvent { None, EntitiesStart, SectionEnd };

TSectionEvent SectionEvent(int ACode, std::string_view AValue)
{
    if (ACode == 2 && AValue == "ENTITIES") return TSectionEvent::EntitiesStart;
    if (ACode == 0 && AValue == "ENDSEC") return TSectionEvent::SectionEnd;
    return TSectionEvent::None;
}

bool FileExists(const std::string& AFileName)
{
    std::error_code error;
    return std::filesystem::exists(AFileName, error) && !std::filesystem::is_directory(AFileName, error);
}

bool FitsSingle(double AValue)
{
    return std::isfinite(static_cast<float>(AValue));
}

bool AllFinite(const TContour& APoints)
{
    return std::all_of(APoints.begin(), APoints.end(),
                       [](const TPointF& p) { return std::isfinite(p.X) && std::isfinite(p.Y); });
}

TPointF MakePoint(double X, double Y)
{
    return TPointF{static_cast<float>(X), static_cast<float>(Y)};
}

// de Boor's algorithm for one spline. Points asked for in increasing t reuse the knot span
// found for the previous point, so sampling a spline walks its knots once.
class TSplineEvaluator
{
  public:
    TSplineEvaluator(const TDXFCtrlPoint* ACtrl, int ACtrlCount, const double* AKnots, int ADegree)
        : FCtrl(ACtrl), FKnots(AKnots), FDegree(ADegree), FLast(ACtrlCount - 1), FSpan(ADegree),
          FHX(size_t(ADegree) + 1), FHY(size_t(ADegree) + 1), FHW(size_t(ADegree) + 1)
    {
    }

    TPointF Eval(double t)
    {
        const int p = FDegree;
        const int n = FLast;
        if (t < FKnots[p]) t = FKnots[p];
        if (t > FKnots[n + 1]) t = FKnots[n + 1];
        // The span only grows with t; start over when t went back.
        if (!(t >= FLastT)) FSpan = p;
        FLastT = t;
        while (FSpan < n && t >= FKnots[FSpan + 1])
            ++FSpan;
        const int span = FSpan;

        for (int j = 0; j <= p; ++j) {
            const TDXFCtrlPoint& c = FCtrl[span - p + j];
            FHX[size_t(j)] = c.X * c.W;
            FHY[size_t(j)] = c.Y * c.W;
            FHW[size_t(j)] = c.W;
        }
        for (int r = 1; r <= p; ++r) {
            for (int j = p; j >= r; --j) {
                const int i = span - p + j;
                const double denominator = FKnots[i + p - r + 1] - FKnots[i];
                if (denominator == 0.0) return Unusable();
                const double alpha = (t - FKnots[i]) / denominator;
                const size_t k = size_t(j);
                FHX[k] = (1.0 - alpha) * FHX[k - 1] + alpha * FHX[k];
                FHY[k] = (1.0 - alpha) * FHY[k - 1] + alpha * FHY[k];
                FHW[k] = (1.0 - alpha) * FHW[k - 1] + alpha * FHW[k];
            }
        }
        const size_t last = size_t(p);
        if (FHW[last] == 0.0) return MakePoint(FHX[last], FHY[last]);
        return MakePoint(FHX[last] / FHW[last], FHY[last] / FHW[last]);
    }

    static TPointF Unusable()
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return TPointF{nan, nan};
    }

  private:
    const TDXFCtrlPoint* FCtrl;
    const double* FKnots;
    int FDegree;
    int FLast;
    int FSpan;
    double FLastT = -std::numeric_limits<double>::infinity();
    std::vector<double> FHX, FHY, FHW;
};

// What all loaders of one load share: the options, the report, the blocks, the group
// counter and the pieces waiting to be joined.
struct TLoadContext {
    TDXFReadOptions Options;
    TDXFReadReport Report;
    TBlockTable Blocks;
    std::vector<std::string> OpenBlocks; // the blocks being drawn, outermost first
    size_t ExpandedPairs = 0;
    size_t PlacedOutput = 0; // see TDXFReadOptions::MaxPlacedOutput
    uint32_t NextGroupID = 1;
    TDXFPieceJoiner Pieces;
};

enum class TEntityKind { Other, Line, Circle, Arc, LwPolyline, Polyline, Spline, Ellipse, Insert };

TEntityKind KindOf(std::string_view AType)
{
    if (AType == "LINE") return TEntityKind::Line;
    if (AType == "CIRCLE") return TEntityKind::Circle;
    if (AType == "ARC") return TEntityKind::Arc;
    if (AType == "LWPOLYLINE") return TEntityKind::LwPolyline;
    if (AType == "POLYLINE") return TEntityKind::Polyline;
    if (AType == "SPLINE") return TEntityKind::Spline;
    if (AType == "ELLIPSE") return TEntityKind::Ellipse;
    if (AType == "INSERT") return TEntityKind::Insert;
    return TEntityKind::Other;
}

// One pass over the pairs of a drawing; the fields are the reader's state while it loads.
class TDXFLoader
{
  public:
    TDXFLoader(TEntityStore& AViewer, TLoadContext& AContext) : FViewer(AViewer), FContext(AContext)
    {
        ResetEntityStates();
    }
    // A loader for the entities of a block, drawn through ATransform.
    TDXFLoader(TEntityStore& AViewer, TLoadContext& AContext, const TAffine& ATransform)
        : FViewer(AViewer), FContext(AContext), FTransform(ATransform), FTransformed(true)
    {
        ResetEntityStates();
    }

    void SetTransform(const TAffine& ATransform)
    {
        FTransform = ATransform;
        FTransformed = true;
    }

    // The pairs of a block definition, read as an ENTITIES section.
    void RunBlock(const std::vector<std::pair<int, std::string_view>>& APairs)
    {
        InEntities = true;
        for (const auto& [code, value] : APairs) {
            if (code == 0)
                StartRecord(value);
            else
                StoreValue(code, value);
        }
        FinishEntity();
    }

    void Run(std::string_view AText)
    {
        TPairReader pairs(AText);
        int code;
        std::string_view value;
        while (pairs.Next(code, value)) {
            switch (SectionEvent(code, value)) {
            case TSectionEvent::EntitiesStart:
                InEntities = true;
                continue;
            case TSectionEvent::SectionEnd:
                if (InEntities) FinishEntity();
                InEntities = InPolyline = InVertex = false;
                SetEntityType({});
                continue;
            case TSectionEvent::None:
                break;
            }
            if (!InEntities) continue;
            if (code == 0)
                StartRecord(value);
            else
                StoreValue(code, value);
        }
        FinishEntity();
    }

  private:
    void ResetEntityStates()
    {
        HaveLX1 = HaveLY1 = HaveLX2 = HaveLY2 = false;
        HaveCX = HaveCY = HaveCRadius = HaveCStart = HaveCEnd = false;
        CStartAngle = 0.0;
        CEndAngle = 360.0;
        Vertices.clear();
        HavePendingX = false;
        IsClosed = false;
        SplineDegree = 3;
        SplineClosed = false;
        SplineKnots.clear();
        SplineCtrl.clear();
        SplineWeights.clear();
        SplinePendingX = 0.0;
        SplineHavePendX = false;
        SplinePendingW = 1.0;
        SplineHavePendW = false;
        HaveECX = HaveECY = HaveEMajX = HaveEMajY = false;
        ERatio = 1.0;
        EStartParam = 0.0;
        EEndParam = kTwoPi;
        ExtrusionX = ExtrusionY = 0.0;
        ExtrusionZ = 1.0;
        InsertName.clear();
        InsertX = InsertY = InsertRotation = InsertColumnSpacing = InsertRowSpacing = 0.0;
        InsertScaleX = InsertScaleY = 1.0;
        InsertColumns = InsertRows = 1;
    }

    void SetEntityType(std::string_view AValue)
    {
        EntityType.assign(AValue);
        Kind = KindOf(AValue);
    }

    void StartRecord(std::string_view AValue)
    {
        if (InPolyline && AValue == "VERTEX") {
            InVertex = true;
            HavePendingX = false;
        } else if (InPolyline && AValue == "SEQEND") {
            FinishPolyline();
            InPolyline = InVertex = false;
            SetEntityType({});
        } else {
            FinishEntity();
            SetEntityType(AValue);
            ResetEntityStates();
            InPolyline = Kind == TEntityKind::Polyline;
            InVertex = false;
        }
    }

    void StoreValue(int ACode, std::string_view AValue)
    {
        // Every pair of a polyline takes a new number, so each polyline ends with a group of its own.
        const bool isPolyline = Kind == TEntityKind::LwPolyline || Kind == TEntityKind::Polyline;
        CurrentGroupID = isPolyline ? FContext.NextGroupID++ : 0;
        if (FContext.Options.ApplyExtrusion && (ACode == 210 || ACode == 220 || ACode == 230) &&
            !(Kind == TEntityKind::Polyline && InVertex)) {
            const double v = StrToFloatDXF(AValue);
            (ACode == 210 ? ExtrusionX : ACode == 220 ? ExtrusionY : ExtrusionZ) = v;
        }

        auto read = [AValue](double& ATarget, bool& AHave) {
            ATarget = StrToFloatDXF(AValue);
            AHave = true;
        };
        switch (Kind) {
        case TEntityKind::LwPolyline:
            StoreVertexValue(ACode, AValue);
            break;
        case TEntityKind::Polyline:
            if (InVertex) {
                if (ACode != 70) StoreVertexValue(ACode, AValue);
            } else if (ACode == 70) {
                IsClosed = (StrToIntDef(AValue, 0) & 1) != 0;
            }
            break;
        case TEntityKind::Line:
            if (ACode == 10) read(LX1, HaveLX1);
            if (ACode == 20) read(LY1, HaveLY1);
            if (ACode == 11) read(LX2, HaveLX2);
            if (ACode == 21) read(LY2, HaveLY2);
            break;
        case TEntityKind::Circle:
        case TEntityKind::Arc:
            if (ACode == 10) read(CX, HaveCX);
            if (ACode == 20) read(CY, HaveCY);
            if (ACode == 40) read(CRadius, HaveCRadius);
            if (ACode == 50 && Kind == TEntityKind::Arc) read(CStartAngle, HaveCStart);
            if (ACode == 51 && Kind == TEntityKind::Arc) read(CEndAngle, HaveCEnd);
            break;
        case TEntityKind::Spline:
            StoreSplineValue(ACode, AValue);
            break;
        case TEntityKind::Ellipse:
            if (ACode == 10) read(ECX, HaveECX);
            if (ACode == 20) read(ECY, HaveECY);
            if (ACode == 11) read(EMajX, HaveEMajX);
            if (ACode == 21) read(EMajY, HaveEMajY);
            if (ACode == 40) ERatio = StrToFloatDXF(AValue);
            if (ACode == 41) EStartParam = StrToFloatDXF(AValue);
            if (ACode == 42) EEndParam = StrToFloatDXF(AValue);
            break;
        case TEntityKind::Insert:
            StoreInsertValue(ACode, AValue);
            break;
        case TEntityKind::Other:
            break;
        }
    }

    void StoreInsertValue(int ACode, std::string_view AValue)
    {
        switch (ACode) {
        case 2:
            InsertName.assign(AValue);
            break;
        case 10:
            InsertX = StrToFloatDXF(AValue);
            break;
        case 20:
            InsertY = StrToFloatDXF(AValue);
            break;
        case 41:
            InsertScaleX = StrToFloatDXF(AValue);
            break;
        case 42:
            InsertScaleY = StrToFloatDXF(AValue);
            break;
        case 50:
            InsertRotation = StrToFloatDXF(AValue);
            break;
        case 70:
            InsertColumns = StrToIntDef(AValue, 1);
            break;
        case 71:
            InsertRows = StrToIntDef(AValue, 1);
            break;
        case 44:
            InsertColumnSpacing = StrToFloatDXF(AValue);
            break;
        case 45:
            InsertRowSpacing = StrToFloatDXF(AValue);
            break;
        }
    }

    void StoreVertexValue(int ACode, std::string_view AValue)
    {
        switch (ACode) {
        case 10:
            PendingX = StrToFloatDXF(AValue);
            HavePendingX = true;
            break;
        case 20:
            if (HavePendingX) {
                Vertices.push_back(TDXFVertex{PendingX, StrToFloatDXF(AValue), 0.0});
                HavePendingX = false;
            }
            break;
        case 42:
            if (!Vertices.empty()) Vertices.back().Bulge = StrToFloatDXF(AValue);
            break;
        case 70:
            IsClosed = (StrToIntDef(AValue, 0) & 1) != 0;
            break;
        }
    }

    void StoreSplineValue(int ACode, std::string_view AValue)
    {
        switch (ACode) {
        case 10:
            SplinePendingX = StrToFloatDXF(AValue);
            SplineHavePendX = true;
            break;
        case 20:
            if (SplineHavePendX) {
                const double w = SplineHavePendW ? SplinePendingW : 1.0;
                SplineCtrl.push_back(TDXFCtrlPoint{SplinePendingX, StrToFloatDXF(AValue), w});
                SplineHavePendX = false;
                SplineHavePendW = false;
                SplinePendingW = 1.0;
            }
            break;
        case 40:
            SplineKnots.push_back(StrToFloatDXF(AValue));
            break;
        case 41:
            SplinePendingW = StrToFloatDXF(AValue);
            SplineHavePendW = true;
            SplineWeights.push_back(SplinePendingW);
            break;
        case 70:
            SplineClosed = (StrToIntDef(AValue, 0) & 1) != 0;
            break;
        case 71:
            SplineDegree = StrToIntDef(AValue, 3);
            break;
        }
    }

    void FinishEntity()
    {
        switch (Kind) {
        case TEntityKind::Line:
            FinishLine();
            break;
        case TEntityKind::Circle:
            FinishCircle();
            break;
        case TEntityKind::Arc:
            FinishArc();
            break;
        case TEntityKind::LwPolyline:
        case TEntityKind::Polyline:
            FinishPolyline();
            break;
        case TEntityKind::Spline:
            FinishSpline();
            break;
        case TEntityKind::Ellipse:
            FinishEllipse();
            break;
        case TEntityKind::Insert:
            if (FContext.Options.ExpandBlocks) FinishInsert();
            break;
        case TEntityKind::Other:
            break;
        }
    }

    // An entity drawn with a downward extrusion lies in a plane seen from below: its own X
    // axis points to the world's -X.
    bool Mirrored() const
    {
        return FContext.Options.ApplyExtrusion && ExtrusionZ < 0.0 &&
               std::fabs(ExtrusionX) < kArbitraryAxisLimit && std::fabs(ExtrusionY) < kArbitraryAxisLimit;
    }

    // The map from the entity's own coordinates to the world, and whether there is one at all.
    // Only entities given in their own plane (arcs, circles, polylines, placements) are mirrored.
    bool EntityTransform(bool AOwnPlane, TAffine& ATransform)
    {
        const bool mirrored = AOwnPlane && Mirrored();
        if (mirrored) ++FContext.Report.MirroredEntities;
        if (!mirrored && !FTransformed) return false;
        ATransform = mirrored ? FTransform * TAffine::Scaling(-1.0, 1.0) : FTransform;
        return true;
    }

    // Counts what a block placement adds to the drawing, for MaxPlacedOutput.
    void CountPlaced(size_t AAmount)
    {
        if (!FContext.OpenBlocks.empty()) FContext.PlacedOutput += AAmount;
    }

    void AddLoop(TContour APoints, uint32_t AGroupID)
    {
        CountPlaced(APoints.size());
        AddContour(std::move(APoints), true, AGroupID);
    }

    void AddPiece(const TContour& APoints)
    {
        if (!FContext.Options.JoinPieces) return;
        CountPlaced(APoints.size());
        std::vector<TJoinPoint> piece;
        piece.reserve(APoints.size());
        for (const TPointF& p : APoints)
            piece.push_back({p.X, p.Y});
        FContext.Pieces.AddPiece(std::move(piece));
    }

    void AddStoreLines(const TContour& APoints, int32_t AColor, uint32_t AGroupID)
    {
        CountPlaced(APoints.size());
        for (size_t k = 1; k < APoints.size(); ++k)
            FViewer.AddLine(APoints[k - 1].X, APoints[k - 1].Y, APoints[k].X, APoints[k].Y, AColor, 1.0f,
                            AGroupID);
    }

    void FinishInsert()
    {
        const auto found = FContext.Blocks.find(UpperCase(InsertName));
        if (found == FContext.Blocks.end()) {
            ++FContext.Report.BlocksMissing;
            return;
        }
        const std::string& name = found->first;
        if (std::find(FContext.OpenBlocks.begin(), FContext.OpenBlocks.end(), name) !=
            FContext.OpenBlocks.end()) {
            ++FContext.Report.BlockCycles;
            return;
        }
        const TBlockDefinition& block = found->second;
        const int columns = std::max(1, InsertColumns);
        const int rows = std::max(1, InsertRows);
        TAffine outer;
        EntityTransform(true, outer);
        const TAffine placed =
            outer * TAffine::Translation(InsertX, InsertY) * TAffine::Rotation(InsertRotation);
        const TAffine local =
            TAffine::Scaling(InsertScaleX, InsertScaleY) * TAffine::Translation(-block.BaseX, -block.BaseY);
        if (int(FContext.OpenBlocks.size()) >= kMaxBlockDepth) {
            ++FContext.Report.BlocksTooDeep;
            return;
        }
        const size_t cells = size_t(columns) * size_t(rows);
        size_t done = 0;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                // Every cell costs at least one, so huge arrays of empty blocks end as well.
                const size_t cost = block.Pairs.size() + 1;
                if (FContext.ExpandedPairs + cost > FContext.Options.MaxExpandedPairs ||
                    FContext.PlacedOutput >= FContext.Options.MaxPlacedOutput) {
                    FContext.Report.BlocksTooDeep += cells - done;
                    return;
                }
                ++done;
                FContext.ExpandedPairs += cost;
                ++FContext.Report.BlockReferences;
                const TAffine cell =
                    placed * TAffine::Translation(column * InsertColumnSpacing, row * InsertRowSpacing) *
                    local;
                FContext.OpenBlocks.push_back(name);
                TDXFLoader inner(FViewer, FContext, cell);
                inner.RunBlock(block.Pairs);
                FContext.OpenBlocks.pop_back();
            }
        }
    }

    // Values that do not fit a single-precision coordinate make an entity as unusable as a
    // missing one: it is dropped like an incomplete entity.
    void FinishLine()
    {
        if (!(HaveLX1 && HaveLY1 && HaveLX2 && HaveLY2)) return;
        if (!(FitsSingle(LX1) && FitsSingle(LY1) && FitsSingle(LX2) && FitsSingle(LY2))) return;
        double x1 = LX1, y1 = LY1, x2 = LX2, y2 = LY2;
        TAffine transform;
        if (EntityTransform(false, transform)) {
            transform.Apply(LX1, LY1, x1, y1);
            transform.Apply(LX2, LY2, x2, y2);
            if (!(FitsSingle(x1) && FitsSingle(y1) && FitsSingle(x2) && FitsSingle(y2))) return;
        }
        FViewer.AddLine(float(x1), float(y1), float(x2), float(y2), kColorWhite, 1.0f, 0);
        CountPlaced(1);
        AddPiece({MakePoint(x1, y1), MakePoint(x2, y2)});
    }

    // The points of an arc, counter-clockwise from AStart (degrees) over ASweep, about 64 per turn.
    static TContour ArcPoints(double ACX, double ACY, double ARadius, double AStart, double ASweep,
                              const TAffine* ATransform = nullptr)
    {
        const int segments = std::max(2, int(std::ceil(ASweep / 360.0 * kEllipseSegments)));
        TContour points;
        points.reserve(size_t(segments) + 1);
        for (int k = 0; k <= segments; ++k) {
            const double angle = (AStart + ASweep * k / segments) * kTwoPi / 360.0;
            double x = ACX + ARadius * std::cos(angle), y = ACY + ARadius * std::sin(angle);
            if (ATransform)
                ATransform->Apply(ACX + ARadius * std::cos(angle), ACY + ARadius * std::sin(angle), x, y);
            points.push_back(MakePoint(x, y));
        }
        return points;
    }

    // The counter-clockwise sweep from the start to the end angle, in (0, 360].
    static double ArcSweep(double AStart, double AEnd)
    {
        const double sweep = std::fmod(AEnd - AStart, 360.0);
        return sweep <= 0.0 ? sweep + 360.0 : sweep;
    }

    static double Degrees0To360(double ARadians)
    {
        const double degrees = ARadians * 360.0 / kTwoPi;
        return degrees < 0.0 ? degrees + 360.0 : degrees;
    }

    void FinishCircle()
    {
        if (!(HaveCX && HaveCY && HaveCRadius)) return;
        if (!(FitsSingle(CX) && FitsSingle(CY) && FitsSingle(CRadius))) return;
        double cx = CX, cy = CY, radius = CRadius;
        TAffine transform;
        if (EntityTransform(true, transform)) {
            if (!transform.Conformal()) {
                // Stretched unevenly, the circle is an ellipse: drawn as lines.
                TContour points = ArcPoints(CX, CY, CRadius, 0.0, 360.0, &transform);
                if (!AllFinite(points)) return;
                points.back() = points.front();
                AddStoreLines(points, kColorRed, 0);
                AddLoop(std::move(points), CurrentGroupID);
                return;
            }
            transform.Apply(CX, CY, cx, cy);
            radius = CRadius * transform.LinearScale();
            if (!(FitsSingle(cx) && FitsSingle(cy) && FitsSingle(radius))) return;
        }
        // Every circle uses the same 33 angles; work out their sines and cosines once.
        static const auto unitCircle = [] {
            std::array<std::pair<double, double>, kCircleSegments + 1> table{};
            for (int k = 0; k <= kCircleSegments; ++k) {
                const double angle = kTwoPi * k / kCircleSegments;
                table[size_t(k)] = {std::cos(angle), std::sin(angle)};
            }
            return table;
        }();
        TContour points;
        points.reserve(kCircleSegments + 1);
        for (const auto& [cosine, sine] : unitCircle)
            points.push_back(MakePoint(cx + radius * cosine, cy + radius * sine));
        if (!AllFinite(points)) return;
        FViewer.AddCircle(float(cx), float(cy), float(radius), kColorRed, 1.0f, 0);
        CountPlaced(1);
        AddLoop(std::move(points), CurrentGroupID);
    }

    void FinishArc()
    {
        if (!(HaveCX && HaveCY && HaveCRadius)) return;
        if (!(FitsSingle(CX) && FitsSingle(CY) && FitsSingle(CRadius) && FitsSingle(CStartAngle) &&
              FitsSingle(CEndAngle)))
            return;
        double cx = CX, cy = CY, radius = CRadius, start = CStartAngle, end = CEndAngle;
        const double sweep = ArcSweep(CStartAngle, CEndAngle);
        TAffine transform;
        if (EntityTransform(true, transform)) {
            if (!transform.Conformal()) {
                TContour points = ArcPoints(CX, CY, CRadius, CStartAngle, sweep, &transform);
                if (!AllFinite(points)) return;
                AddStoreLines(points, kColorYellow, 0);
                AddPiece(points);
                return;
            }
            transform.Apply(CX, CY, cx, cy);
            radius = CRadius * transform.LinearScale();
            // A mirror turns the arc round: it now runs counter-clockwise from the old end.
            const double from = (transform.Determinant() < 0.0 ? CEndAngle : CStartAngle) * kTwoPi / 360.0;
            double dx = 0, dy = 0;
            transform.Turn(std::cos(from), std::sin(from), dx, dy);
            start = Degrees0To360(std::atan2(dy, dx));
            end = sweep < 360.0 ? std::fmod(start + sweep, 360.0) : start + 360.0;
            if (!(FitsSingle(cx) && FitsSingle(cy) && FitsSingle(radius) && FitsSingle(start) &&
                  FitsSingle(end)))
                return;
        }
        FViewer.AddArc(float(cx), float(cy), float(radius), float(start), float(end), kColorYellow, 1.0f, 0);
        CountPlaced(1);
        if (FContext.Options.JoinPieces) {
            const TContour points = ArcPoints(cx, cy, radius, start, sweep);
            if (AllFinite(points)) AddPiece(points);
        }
    }

    void FinishPolyline()
    {
        const size_t count = Vertices.size();
        if (count < 2) return;
        TAffine transform;
        bool distorted = false;
        if (EntityTransform(true, transform)) {
            if (transform.Conformal()) {
                const bool mirror = transform.Determinant() < 0.0;
                for (TDXFVertex& v : Vertices) {
                    double x = 0, y = 0;
                    transform.Apply(v.X, v.Y, x, y);
                    v.X = x;
                    v.Y = y;
                    if (mirror) v.Bulge = -v.Bulge;
                }
            } else {
                distorted = true;
            }
        }
        const size_t segments = IsClosed ? count : count - 1;
        auto bulged = [](const TDXFVertex& v) { return std::fabs(v.Bulge) > kMinBulge; };

        TContour points;
        points.reserve(segments + 1);
        for (size_t k = 0; k < segments; ++k) {
            const TDXFVertex& a = Vertices[k];
            const TDXFVertex& b = Vertices[(k + 1) % count];
            if (bulged(a)) {
                const std::vector<TPointF> arc = TessellateBulge(a.X, a.Y, b.X, b.Y, a.Bulge, kBulgeSegments);
                points.insert(points.end(), arc.begin() + (k == 0 ? 0 : 1), arc.end());
            } else {
                if (k == 0) points.push_back(MakePoint(a.X, a.Y));
                points.push_back(MakePoint(b.X, b.Y));
            }
        }
        const uint32_t group = CurrentGroupID;
        if (distorted) {
            // Stretched unevenly, the bulges are no longer arcs: drawn as lines.
            for (TPointF& p : points) {
                double x = 0, y = 0;
                transform.Apply(p.X, p.Y, x, y);
                p = MakePoint(x, y);
            }
            if (!AllFinite(points)) return;
            AddStoreLines(points, kColorYellow, group);
        } else {
            if (!AllFinite(points)) return;
            CountPlaced(segments);
            for (size_t k = 0; k < segments; ++k) {
                const TDXFVertex& a = Vertices[k];
                const TDXFVertex& b = Vertices[(k + 1) % count];
                if (bulged(a))
                    FViewer.AddBulge(float(a.X), float(a.Y), float(b.X), float(b.Y), float(a.Bulge),
                                     kColorYellow, 1.0f, group);
                else
                    FViewer.AddLine(float(a.X), float(a.Y), float(b.X), float(b.Y), kColorWhite, 1.0f, group);
            }
        }
        if (IsClosed)
            AddLoop(std::move(points), group);
        else
            AddPiece(points);
    }

    void FinishSpline()
    {
        const size_t ctrlCount = SplineCtrl.size();
        const int degree = SplineDegree;
        // A degree of at least the control-point count would reach past the control points.
        if (ctrlCount < 2 || degree < 0 || degree > kMaxSplineDegree || size_t(degree) >= ctrlCount) return;
        if (SplineKnots.size() != ctrlCount + size_t(degree) + 1) return;

        // DXF writers put all weights in one run before the control points; a weight held
        // for the next point would give the last weight to the first point and 1 to the rest.
        // One weight per control point is taken in order, whatever the layout.
        if (SplineWeights.size() == ctrlCount)
            for (size_t i = 0; i < ctrlCount; ++i)
                SplineCtrl[i].W = SplineWeights[i];
        // A spline's shape follows its control points through any affine map.
        TAffine transform;
        if (EntityTransform(false, transform))
            for (TDXFCtrlPoint& c : SplineCtrl) {
                double x = 0, y = 0;
                transform.Apply(c.X, c.Y, x, y);
                c.X = x;
                c.Y = y;
            }

        const double tStart = SplineKnots[size_t(degree)];
        const double tEnd = SplineKnots[ctrlCount];
        const int segments = int(std::clamp<size_t>(3 * ctrlCount, kMinSplineSegments, kMaxSplineSegments));
        TSplineEvaluator evaluator(SplineCtrl.data(), int(ctrlCount), SplineKnots.data(), degree);
        TContour points(size_t(segments) + 1);
        // Sample in the order of growing t so the evaluator walks the knots once.
        const bool forward = tEnd >= tStart;
        for (int step = 0; step <= segments; ++step) {
            const int k = forward ? step : segments - step;
            points[size_t(k)] = evaluator.Eval(tStart + double(k) / segments * (tEnd - tStart));
        }
        // A zero knot difference (a degenerate knot vector) gives no usable curve.
        if (!AllFinite(points)) return;

        AddStoreLines(points, kColorYellow, CurrentGroupID);
        if (SplineClosed)
            AddLoop(std::move(points), CurrentGroupID);
        else
            AddPiece(points);
    }

    void FinishEllipse()
    {
        if (!(HaveECX && HaveECY && HaveEMajX && HaveEMajY)) return;
        TContour points;
        points.reserve(kEllipseSegments + 1);
        TAffine transform;
        const bool moved = EntityTransform(false, transform);
        const bool mirrored = Mirrored();
        if (!moved && !mirrored) {
            const double majorLength = std::hypot(EMajX, EMajY);
            const double angle = std::atan2(EMajY, EMajX);
            const double cosAngle = std::cos(angle);
            const double sinAngle = std::sin(angle);
            for (int k = 0; k <= kEllipseSegments; ++k) {
                const double t = EStartParam + double(k) / kEllipseSegments * (EEndParam - EStartParam);
                const double cosT = std::cos(t);
                const double sinT = std::sin(t);
                points.push_back(
                    MakePoint(ECX + majorLength * cosT * cosAngle - majorLength * ERatio * sinT * sinAngle,
                              ECY + majorLength * cosT * sinAngle + majorLength * ERatio * sinT * cosAngle));
            }
        } else {
            // Centre and major axis are world coordinates; a downward extrusion turns the
            // minor axis round, so the parameter runs clockwise.
            if (mirrored) ++FContext.Report.MirroredEntities;
            const double side = mirrored ? -1.0 : 1.0;
            double cx = ECX, cy = ECY, ux = EMajX, uy = EMajY, vx = -EMajY * ERatio * side,
                   vy = EMajX * ERatio * side;
            if (moved) {
                transform.Apply(ECX, ECY, cx, cy);
                transform.Turn(EMajX, EMajY, ux, uy);
                transform.Turn(-EMajY * ERatio * side, EMajX * ERatio * side, vx, vy);
            }
            for (int k = 0; k <= kEllipseSegments; ++k) {
                const double t = EStartParam + double(k) / kEllipseSegments * (EEndParam - EStartParam);
                points.push_back(MakePoint(cx + ux * std::cos(t) + vx * std::sin(t),
                                           cy + uy * std::cos(t) + vy * std::sin(t)));
            }
        }
        if (!AllFinite(points)) return;
        AddStoreLines(points, kColorYellow, CurrentGroupID);
        if (std::fabs(EEndParam - EStartParam) >= kFullEllipseSweep)
            AddLoop(std::move(points), CurrentGroupID);
        else
            AddPiece(points);
    }

    TEntityStore& FViewer;
    TLoadContext& FContext;
    TAffine FTransform;        // drawing units and block placement
    bool FTransformed = false; // false: coordinates are used as read

    bool InEntities = false;
    bool InPolyline = false;
    bool InVertex = false;
    std::string EntityType;
    TEntityKind Kind = TEntityKind::Other;
    uint32_t CurrentGroupID = 0;

    double LX1 = 0, LY1 = 0, LX2 = 0, LY2 = 0;
    bool HaveLX1 = false, HaveLY1 = false, HaveLX2 = false, HaveLY2 = false;

    double CX = 0, CY = 0, CRadius = 0, CStartAngle = 0, CEndAngle = 360;
    bool HaveCX = false, HaveCY = false, HaveCRadius = false, HaveCStart = false, HaveCEnd = false;

    std::vector<TDXFVertex> Vertices;
    double PendingX = 0;
    bool HavePendingX = false;
    bool IsClosed = false;

    int SplineDegree = 3;
    bool SplineClosed = false;
    std::vector<double> SplineKnots;
    std::vector<TDXFCtrlPoint> SplineCtrl;
    std::vector<double> SplineWeights; // every weight read, in file order
    double SplinePendingX = 0;
    bool SplineHavePendX = false;
    double SplinePendingW = 1.0;
    bool SplineHavePendW = false;

    double ECX = 0, ECY = 0, EMajX = 0, EMajY = 0;
    bool HaveECX = false, HaveECY = false, HaveEMajX = false, HaveEMajY = false;
    double ERatio = 1.0, EStartParam = 0, EEndParam = kTwoPi;

    double ExtrusionX = 0, ExtrusionY = 0, ExtrusionZ = 1;
    std::string InsertName;
    double InsertX = 0, InsertY = 0, InsertScaleX = 1, InsertScaleY = 1, InsertRotation = 0;
    int InsertColumns = 1, InsertRows = 1;
    double InsertColumnSpacing = 0, InsertRowSpacing = 0;
};

} // namespace

double StrToFloatDXF(std::string_view S)
{
    S = StripBlanksAndControls(S);
    bool negative = false;
    if (!S.empty() && (S[0] == '+' || S[0] == '-')) {
        negative = S[0] == '-';
        S.remove_prefix(1);
    }
    // A digit or a point must come first, so "nan" and "inf" are not numbers here.
    if (S.empty() || !((S[0] >= '0' && S[0] <= '9') || S[0] == '.')) return 0.0;
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(S.data(), S.data() + S.size(), value, std::chars_format::general);
    if (ptr != S.data() + S.size()) return 0.0;
    if (ec == std::errc::result_out_of_range)
        value = MagnitudeOverflows(S) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (ec != std::errc{})
        return 0.0;
    return negative ? -value : value;
}

TPointF BSplineEvalPoint(const std::vector<TDXFCtrlPoint>& CtrlPts, int CtrlCount,
                         const std::vector<double>& Knots, int Degree, double t)
{
    if (Degree < 0 || CtrlCount < 1 || Degree >= CtrlCount || size_t(CtrlCount) > CtrlPts.size() ||
        Knots.size() < size_t(CtrlCount) + size_t(Degree) + 1)
        return TSplineEvaluator::Unusable();
    TSplineEvaluator evaluator(CtrlPts.data(), CtrlCount, Knots.data(), Degree);
    return evaluator.Eval(t);
}

std::shared_ptr<TDXFContourList> GetLastDXFContours()
{
    return LastDXFContours;
}

void AddContour(TContour Pts, bool Closed, uint32_t AGroupID)
{
    TDXFContour contour;
    contour.Points = std::move(Pts);
    contour.Closed = Closed;
    contour.GroupID = AGroupID;
    LastDXFContours->push_back(std::move(contour));
}

bool GetDXFContoursBounds(double& AMinX, double& AMinY)
{
    bool any = false;
    double minX = 0.0, minY = 0.0;
    for (const TDXFContour& contour : *LastDXFContours) {
        for (const TPointF& p : contour.Points) {
            if (!any || p.X < minX) minX = p.X;
            if (!any || p.Y < minY) minY = p.Y;
            any = true;
        }
    }
    AMinX = minX;
    AMinY = minY;
    return any;
}

void OffsetLastDXFContours(double ADeltaX, double ADeltaY)
{
    for (TDXFContour& contour : *LastDXFContours) {
        for (TPointF& p : contour.Points) {
            p.X = static_cast<float>(p.X + ADeltaX);
            p.Y = static_cast<float>(p.Y + ADeltaY);
        }
    }
}

void LoadDXFIntoViewer(const std::string& AFileName, TEntityStore& AViewer)
{
    LoadDXFIntoViewer(AFileName, AViewer, TDXFReadOptions{});
}

TDXFReadReport LoadDXFIntoViewer(const std::string& AFileName, TEntityStore& AViewer,
                                 const TDXFReadOptions& AOptions)
{
    if (!FileExists(AFileName)) throw std::runtime_error("File not found: " + AFileName);
    // Read before the viewer is cleared, so a file that cannot be read changes nothing.
    return LoadDXFBytesIntoViewer(ReadFileBytes(AFileName), AViewer, AOptions);
}

TDXFReadReport LoadDXFBytesIntoViewer(std::string_view ABytes, TEntityStore& AViewer,
                                      const TDXFReadOptions& AOptions)
{
    const std::string text = DecodeTextToUtf8(ABytes);
    AViewer.Clear();
    LastDXFContours = std::make_shared<TDXFContourList>();
    TLoadContext context;
    context.Options = AOptions;
    if (AOptions.ApplyUnits || AOptions.ExpandBlocks)
        ReadHeaderAndBlocks(text, context.Report, context.Blocks);
    TDXFLoader loader(AViewer, context);
    if (AOptions.ApplyUnits && context.Report.UnitScale != 1.0)
        loader.SetTransform(TAffine::Scaling(context.Report.UnitScale, context.Report.UnitScale));
    loader.Run(text);

    if (AOptions.JoinPieces) {
        const TJoinResult joined = context.Pieces.Join(AOptions.JoinTolerance);
        TDXFReadReport& report = context.Report;
        for (const TJoinedLoop& loop : joined.Loops) {
            TContour points;
            points.reserve(loop.Points.size());
            for (const TJoinPoint& p : loop.Points)
                points.push_back(MakePoint(p.X, p.Y));
            if (!AllFinite(points)) continue;
            AddContour(std::move(points), true, context.NextGroupID++);
            ++report.JoinedContours;
            report.JoinedPieces += loop.PieceCount;
        }
        report.PiecesLeftOpen = joined.PiecesLeftOpen;
        report.BranchPoints = joined.BranchPoints;
        report.DuplicatePieces = joined.DuplicatePieces;
    }
    return context.Report;
}

std::string DiagnoseDXFEntities(const std::string& AFileName)
{
    if (!FileExists(AFileName)) return "File not found: " + AFileName;
    return DiagnoseDXFBytes(ReadFileBytes(AFileName));
}

std::string DiagnoseDXFBytes(std::string_view ABytes)
{
    const std::string text = DecodeTextToUtf8(ABytes);
    std::vector<std::pair<std::string, int>> counts;
    std::unordered_map<std::string, size_t> indexOf;
    bool inEntities = false;
    TPairReader pairs(text);
    int code;
    std::string_view value;
    while (pairs.Next(code, value)) {
        switch (SectionEvent(code, value)) {
        case TSectionEvent::EntitiesStart:
            inEntities = true;
            continue;
        case TSectionEvent::SectionEnd:
            inEntities = false;
            continue;
        case TSectionEvent::None:
            break;
        }
        if (!inEntities || code != 0) continue;
        auto [it, added] = indexOf.try_emplace(std::string(value), counts.size());
        if (added) counts.emplace_back(std::string(value), 0);
        ++counts[it->second].second;
    }

    if (counts.empty()) return "No ENTITIES section found or it is completely empty!";
    std::string report = "Entity types found in ENTITIES section:\r\n";
    for (const auto& [name, count] : counts)
        report += "  " + name + "=" + std::to_string(count) + "\r\n";
    return report;
}
