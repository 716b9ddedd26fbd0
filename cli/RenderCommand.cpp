#include "RenderCommand.h"

#include "Command.h"
#include "CommonOptions.h"
#include "compiler/core/CodePage.h"
#include "store/Errors.h"
#include "store/MapWalker.h"
#include "store/SafeFileWriter.h"

#include <fmt/ostream.h>

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

namespace quarn {

namespace {

// Where the map lands in the picture: a map point (X, Y) is at
// (OffsetX + (X - Left) * ScaleX, OffsetY + (Top - Y) * ScaleY) in pixels.
struct TView {
    double Left = 0, Top = 0;
    double ScaleX = 1, ScaleY = 1;
    double OffsetX = 0, OffsetY = 0;
    int Width = 0, Height = 0;
};

// Degrees of a --bbox, which lie within the earth's range, in map units.
int32_t MapUnitsOf(double degrees) {
    return int32_t(std::lround(degrees * MapUnitsPerDegree));
}

TView FitView(const TRenderOptions& options, const TMapBounds& bounds) {
    double left, bottom, right, top;
    int margin = 0;
    if (options.Box) {
        left = options.Box->Left * MapUnitsPerDegree;
        bottom = options.Box->Bottom * MapUnitsPerDegree;
        right = options.Box->Right * MapUnitsPerDegree;
        top = options.Box->Top * MapUnitsPerDegree;
    } else if (bounds == EmptyBounds) {
        left = bottom = right = top = 0;
    } else {
        left = bounds.Left, bottom = bounds.Bottom, right = bounds.Right, top = bounds.Top;
        // Outlines on the edge of the bounds are drawn whole, their outline included.
        margin = std::max(2, options.Size / 64);
    }
    // A degree of longitude is shorter than one of latitude by the cosine of the latitude;
    // near a pole (or on a map with latitudes no real map has) it is held at a sliver.
    const double middle = std::clamp((top + bottom) / 2 / MapUnitsPerDegree, -89.0, 89.0);
    const double shrink = std::cos(middle * std::numbers::pi / 180);
    const double spanX = (right - left) * shrink, spanY = top - bottom;
    const double inner = options.Size - 2 * margin;

    TView view;
    view.Left = left, view.Top = top;
    view.OffsetX = view.OffsetY = margin;
    const double longest = std::max(spanX, spanY);
    if (longest <= 0) {
        // A single point, or none: a square picture with the point in its middle.
        view.Width = view.Height = options.Size;
        view.ScaleX = shrink, view.ScaleY = 1;
        view.OffsetX = view.OffsetY = options.Size / 2.0;
        return view;
    }
    const double scale = inner / longest; // pixels per map unit of latitude
    view.ScaleX = scale * shrink, view.ScaleY = scale;
    view.Width = std::max(1, int(std::lround(spanX * scale))) + 2 * margin;
    view.Height = std::max(1, int(std::lround(spanY * scale))) + 2 * margin;
    return view;
}

// Paints records as they are walked. Town areas go under what is already drawn
// (DestinationOver) and buildings over it, so a town area that comes after its buildings
// does not hide them; house numbers and their labels are drawn on a layer of their own,
// laid over the map at the end, so that no later building covers them.
class TMapPainter {
  public:
    TMapPainter(const TView& view, const TCodePage& codePage)
        : fView(view), fCodePage(codePage),
          fMap(view.Width, view.Height, QImage::Format_ARGB32_Premultiplied),
          fNumbers(view.Width, view.Height, QImage::Format_ARGB32_Premultiplied),
          fCellsX((view.Width + CellSize - 1) / CellSize),
          fCellsY((view.Height + CellSize - 1) / CellSize), fOccupied(size_t(fCellsX) * fCellsY) {
        if (fMap.isNull() || fNumbers.isNull())
            throw std::bad_alloc();
        fMap.fill(Qt::transparent);
        fNumbers.fill(Qt::transparent);
        fMapPainter.begin(&fMap);
        fMapPainter.setRenderHint(QPainter::Antialiasing);
        fNumbersPainter.begin(&fNumbers);
        fNumbersPainter.setPen(QColor::fromRgba(palette::Label));
        fFont.setStyleHint(QFont::SansSerif);
        fFont.setPixelSize(LabelPixels);
        fNumbersPainter.setFont(fFont);
        fMetrics = std::make_unique<QFontMetrics>(fFont);
    }

    void Record(const TRecordView& record) {
        if (IsOutlineKind(record.Kind()))
            Outline(record);
        else if (record.Count() > 0)
            Number(record);
    }

    QImage Finish() {
        fMapPainter.end();
        fNumbersPainter.end();
        QImage picture(fView.Width, fView.Height, QImage::Format_RGB32);
        picture.fill(QColor::fromRgba(palette::Background));
        QPainter painter(&picture);
        painter.drawImage(0, 0, fMap);
        painter.drawImage(0, 0, fNumbers);
        painter.end();
        return picture;
    }

  private:
    static constexpr int CellSize = 4; // of the grid that keeps labels apart
    static constexpr int LabelPixels = 10;
    static constexpr int NumberDiameter = 5;
    static constexpr int NumberNearDiameter = 4;

    // A dot is drawn once, smoothed, into a small picture that is then copied for every
    // house number: copying costs a fraction of filling an ellipse.
    static QImage Dot(int diameter, uint32_t colour) {
        QImage dot(diameter, diameter, QImage::Format_ARGB32_Premultiplied);
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(colour));
        painter.drawEllipse(QRectF(0, 0, diameter, diameter));
        return dot;
    }

    QPointF ToPixel(TMapPoint point) const {
        return {fView.OffsetX + (point.X - fView.Left) * fView.ScaleX,
                fView.OffsetY + (fView.Top - point.Y) * fView.ScaleY};
    }

    void Outline(const TRecordView& record) {
        if (record.Count() == 0)
            return;
        fPolygon.resize(record.Count());
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (size_t i = 0; i < record.Count(); ++i) {
            const QPointF pixel = ToPixel(record.Point(i));
            fPolygon[i] = pixel;
            minX = std::min(minX, pixel.x()), maxX = std::max(maxX, pixel.x());
            minY = std::min(minY, pixel.y()), maxY = std::max(maxY, pixel.y());
        }
        if (maxX < -1 || maxY < -1 || minX > fView.Width + 1 || minY > fView.Height + 1)
            return;

        if (record.Kind() == rkTownArea) {
            fMapPainter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
            fMapPainter.setPen(Qt::NoPen);
            fMapPainter.setBrush(QColor::fromRgba(palette::TownArea));
        } else {
            fMapPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            fMapPainter.setPen(QPen(QColor::fromRgba(palette::BuildingOutline), 1));
            fMapPainter.setBrush(QColor::fromRgba(palette::Building));
        }
        // Rings joined into one outline go to a hole and back along the same line, so
        // the even-odd rule leaves the holes empty.
        fMapPainter.drawPolygon(fPolygon, Qt::OddEvenFill);
    }

    void Number(const TRecordView& record) {
        const QPointF at = ToPixel(record.Point(0));
        if (at.x() < -4 || at.y() < -4 || at.x() > fView.Width + 4 || at.y() > fView.Height + 4)
            return;
        const bool opens = record.Kind() == rkNumber;
        const QImage& sprite = opens ? fNumberDot : fNumberNearDot;
        const QRect dot(int(std::lround(at.x() - sprite.width() / 2.0)),
                        int(std::lround(at.y() - sprite.height() / 2.0)), sprite.width(),
                        sprite.height());
        fNumbersPainter.drawImage(dot.topLeft(), sprite);

        if (!record.Label().empty()) {
            // Measuring text costs far more than looking at a cell, so a label whose first
            // cell is taken is given up at once.
            const int x = dot.right() + 2;
            const int y = int(std::lround(at.y())) - fMetrics->height() / 2;
            if (!IsFree(QRect(x, y, 1, fMetrics->height()))) {
                Occupy(dot);
                return;
            }
            const QString text = QString::fromStdString(fCodePage.ToUtf8(record.Label()));
            const QRect box(x, y, fMetrics->horizontalAdvance(text), fMetrics->height());
            if (IsFree(box)) {
                fNumbersPainter.drawText(box.left(), box.top() + fMetrics->ascent(), text);
                Occupy(box);
            }
        }
        Occupy(dot);
    }

    // Whether `box` lies in the picture and touches no cell of an earlier label or dot.
    bool IsFree(const QRect& box) const {
        if (box.left() < 0 || box.top() < 0 || box.right() >= fView.Width ||
            box.bottom() >= fView.Height)
            return false;
        for (int cy = box.top() / CellSize; cy <= box.bottom() / CellSize; ++cy)
            for (int cx = box.left() / CellSize; cx <= box.right() / CellSize; ++cx)
                if (fOccupied[size_t(cy) * fCellsX + cx])
                    return false;
        return true;
    }

    void Occupy(const QRect& box) {
        const int x0 = std::max(0, box.left() / CellSize), y0 = std::max(0, box.top() / CellSize);
        const int x1 = std::min(fCellsX - 1, box.right() / CellSize);
        const int y1 = std::min(fCellsY - 1, box.bottom() / CellSize);
        for (int cy = y0; cy <= y1; ++cy)
            for (int cx = x0; cx <= x1; ++cx)
                fOccupied[size_t(cy) * fCellsX + cx] = 1;
    }

    TView fView;
    const TCodePage& fCodePage;
    QImage fMap, fNumbers;
    QPainter fMapPainter, fNumbersPainter;
    QPolygonF fPolygon;
    const QImage fNumberDot = Dot(NumberDiameter, palette::Number);
    const QImage fNumberNearDot = Dot(NumberNearDiameter, palette::NumberNear);
    QFont fFont;
    std::unique_ptr<QFontMetrics> fMetrics;
    int fCellsX, fCellsY;
    std::vector<uint8_t> fOccupied;
};

// Text needs Qt's font database, which needs a GUI application; quarnc has none of its
// own, so one is made on the off-screen platform, which needs no display. Qt's notes
// about the desktop session it then finds missing (no runtime directory, ...) are no
// concern of a picture written to a file: while it runs, only Qt's critical messages
// pass, to standard error.
class TOffscreenApplication {
  public:
    TOffscreenApplication() {
        if (QCoreApplication::instance())
            return;
        fPrevious = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& message) {
                if (type == QtCriticalMsg || type == QtFatalMsg)
                    std::fprintf(stderr, "quarnc: %s\n", qPrintable(message));
            });
        fOwn = true;
        static char name[] = "quarnc", platformFlag[] = "-platform", platform[] = "offscreen";
        static char* argv[] = {name, platformFlag, platform, nullptr};
        static int argc = 3;
        fApplication = std::make_unique<QGuiApplication>(argc, argv);
    }
    ~TOffscreenApplication() {
        fApplication.reset();
        if (fOwn)
            qInstallMessageHandler(fPrevious);
    }
    TOffscreenApplication(const TOffscreenApplication&) = delete;
    TOffscreenApplication& operator=(const TOffscreenApplication&) = delete;

  private:
    bool fOwn = false;
    QtMessageHandler fPrevious = nullptr;
    std::unique_ptr<QGuiApplication> fApplication;
};

// The picture is encoded in memory first (a few MB at the largest size) and then written
// as any output is, so that a failure to write names the file and the system's reason:
// Qt's image writer would only say "Unknown error".
void SavePng(const QImage& picture, const std::string& path) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        throw TQuarnError("cannot encode the picture for '" + OutputNameOf(path) + "'");
    TSafeFileWriter file(path);
    file.Write(png.constData(), uint64_t(png.size()));
    file.Commit();
}

} // namespace

TRenderResult RunRender(const TRenderOptions& options) {
    if (options.Size < MinRenderSize || options.Size > MaxRenderSize)
        throw TQuarnError("the picture size must be " + std::to_string(MinRenderSize) + " to " +
                          std::to_string(MaxRenderSize) + " pixels");
    OutputPlaceOf(options.Output); // an output never written to fails before any work
    const TCodePage codePage = TCodePage::FromNumber(options.CodePage.NumberOrDefault());
    const TCompiledMapFile input = OpenCompiledMap(options.Input);
    RefuseOtherContent(input);
    const TOffscreenApplication application;

    const TView view = FitView(options, input.Bounds());
    TMapPainter painter(view, codePage);
    // A record lies in the box when the box and the record's own bounds meet: a town area
    // around the whole box has no point in it and still fills the picture.
    const TMapBounds box =
        options.Box ? TMapBounds{MapUnitsOf(options.Box->Left), MapUnitsOf(options.Box->Top),
                                 MapUnitsOf(options.Box->Right), MapUnitsOf(options.Box->Bottom)}
                    : input.Bounds();
    uint64_t inBox = 0;
    const uint64_t records = input.WalkWellFormed([&](const TRecordView& record) {
        painter.Record(record);
        TMapBounds own = EmptyBounds;
        for (size_t i = 0; i < record.Count(); ++i)
            WidenBounds(own, record.Point(i));
        if (record.Count() > 0 && own.Left <= box.Right && own.Right >= box.Left &&
            own.Bottom <= box.Top && own.Top >= box.Bottom)
            ++inBox;
    });
    SavePng(painter.Finish(), options.Output);
    return {view.Width, view.Height, records, inBox};
}

namespace {

// Draws here, in quarnc-render: quarnc runs this program for its render command.
class TRenderCommand final : public TRenderCommandLine {
  public:
    bool Run(const TCommandOutput& output) override {
        const TRenderResult result = RunRender(Options());
        const std::string& path = Options().Output;
        std::ostream& words = WordsStream(output, path);
        fmt::print(words, "{}: {} x {} pixels, {} records\n", OutputNameOf(path), result.Width,
                   result.Height, result.Records);
        words.flush();
        // A blank picture from a box away from the map is a success, but a surprising one.
        if (const auto& box = Options().Box; box && result.Records > 0 && result.InBox == 0) {
            fmt::print(output.Error,
                       "quarnc: no record lies in the box {},{},{},{}: the picture is blank\n",
                       box->Left, box->Bottom, box->Right, box->Top);
            output.Error.flush();
        }
        return true;
    }
};

} // namespace

std::unique_ptr<TCommand> MakeRenderDrawingCommand() {
    return std::make_unique<TRenderCommand>();
}

} // namespace quarn
