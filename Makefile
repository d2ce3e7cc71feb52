# make run    install what is missing, build, start Gyrelle on the sample sky
# make test   install what is missing, build, run every test
# make bench  run the benchmarks
# make bench-compare  gyrelle-cli against gdalwarp and ffmpeg, file to file, nearest and filters
# make bench-quality  the filters against gdalwarp's, ffmpeg's, nona's and reproject's on an analytic sky
# make bench-exr  a half-float EXR sky against ffmpeg and gdalwarp (BIG=1: the 64k sky's memory)
# make bench-fits  FITS against astropy: our WCS, and galactic to equatorial against reproject
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
FUZZ_BUILD  ?= build-fuzz
ASAN_BUILD  ?= build-asan

.PHONY: all deps configure build run test bench bench-compare bench-quality bench-fits bench-exr fuzz sanitize clean install

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

run: build
	@scripts/prepare-sample $(BUILD) run
	@scripts/run-gyrelle $(BUILD) run

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# Installs gdal-bin and ffmpeg if missing; RUNS runs of each tool (default 5).
bench-compare: build
	bench/compare-tools $(BUILD)
	bench/compare-filters $(BUILD)

# Installs ffmpeg, gdal-bin and openimageio-tools if missing; BIG=1 adds the 65536 x 32768 sky.
bench-exr: build
	bench/exr-skies $(BUILD)

# Installs gdal-bin, ffmpeg, hugin-tools and python3-reproject if missing; keeps the analytic sky in $(BUILD)/filter-quality.
bench-quality: build
	bench/filter-quality $(BUILD)

# FITS against astropy: the WCS we write, and galactic -> equatorial CAR
# against reproject (PSNR and time); SIZE=W for another texture width.
bench-fits: build
	bench/fits-skies $(BUILD)

# The BMP, PNG, TIFF, JPEG, FITS, EXR and HEALPix readers under libFuzzer (clang, AddressSanitizer,
# UBSan) for FUZZ_SECONDS seconds each, starting from seed corpora written into
# the build folder.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DGYRELLE_FUZZ=ON -DGYRELLE_WITH_GUI=OFF -DGYRELLE_WITH_TESTS=OFF -DGYRELLE_WITH_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_bmp_reader bmp_fuzz_seeds \
	  fuzz_png_reader fuzz_tiff_reader fuzz_jpeg_reader fuzz_fits_reader fuzz_exr_reader image_fuzz_seeds fuzz_healpix_reader healpix_fuzz_seeds
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/corpus-png $(FUZZ_BUILD)/corpus-tiff $(FUZZ_BUILD)/corpus-jpeg \
	  $(FUZZ_BUILD)/corpus-fits $(FUZZ_BUILD)/corpus-exr $(FUZZ_BUILD)/corpus-healpix $(FUZZ_BUILD)/artifacts
	$(FUZZ_BUILD)/tests/fuzz/bmp_fuzz_seeds $(FUZZ_BUILD)/corpus
	$(FUZZ_BUILD)/tests/fuzz/image_fuzz_seeds $(FUZZ_BUILD)/corpus-png $(FUZZ_BUILD)/corpus-tiff \
	  $(FUZZ_BUILD)/corpus-jpeg $(FUZZ_BUILD)/corpus-fits $(FUZZ_BUILD)/corpus-exr
	$(FUZZ_BUILD)/tests/fuzz/healpix_fuzz_seeds $(FUZZ_BUILD)/corpus-healpix
	@for target in bmp:corpus png:corpus-png tiff:corpus-tiff jpeg:corpus-jpeg fits:corpus-fits exr:corpus-exr healpix:corpus-healpix; do \
	  reader=$${target%%:*}; corpus=$${target#*:}; \
	  if $(FUZZ_BUILD)/tests/fuzz/fuzz_$${reader}_reader -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	      -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/$${reader}- $(FUZZ_BUILD)/$${corpus} \
	      > $(FUZZ_BUILD)/fuzz-$${reader}.log 2>&1; then \
	    echo "fuzz $${reader}: $$(sed -n 's/^stat::number_of_executed_units: *//p' $(FUZZ_BUILD)/fuzz-$${reader}.log) executions in $(FUZZ_SECONDS) s without a finding"; \
	  else \
	    tail -n 60 $(FUZZ_BUILD)/fuzz-$${reader}.log; echo "fuzz $${reader}: finding, see $(FUZZ_BUILD)/artifacts"; exit 1; \
	  fi; \
	done

# The platform and image file tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DGYRELLE_SANITIZE=ON -DGYRELLE_WITH_GUI=OFF -DGYRELLE_WITH_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target test_platform test_imagefiles
	cd $(ASAN_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt \
	  ctest --output-on-failure -j $(JOBS) -E '_NOT_BUILT$$'

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD) build-*
